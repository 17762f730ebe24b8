# A generator-heavy walk over trees: in-order traversal by recursive generators delegating
# with yield from, a merge of two such walks, path enumeration and a filter chain, all
# driven by for loops and next().


class Node:
    __slots__ = ("key", "left", "right")

    def __init__(self, key, left=None, right=None):
        self.key = key
        self.left = left
        self.right = right


def build(lo, hi):
    if lo > hi:
        return None
    mid = (lo + hi) // 2
    return Node(mid, build(lo, mid - 1), build(mid + 1, hi))


def inorder(node):
    if node is not None:
        yield from inorder(node.left)
        yield node.key
        yield from inorder(node.right)


def paths(node, prefix):
    if node is None:
        return
    here = prefix + (node.key,)
    if node.left is None and node.right is None:
        yield here
    else:
        yield from paths(node.left, here)
        yield from paths(node.right, here)


def merge(a, b):
    x = next(a, None)
    y = next(b, None)
    while x is not None and y is not None:
        if x <= y:
            yield x
            x = next(a, None)
        else:
            yield y
            y = next(b, None)
    while x is not None:
        yield x
        x = next(a, None)
    while y is not None:
        yield y
        y = next(b, None)


def evens(it):
    for v in it:
        if v % 2 == 0:
            yield v


def scaled(it, k):
    for v in it:
        yield v * k


def main():
    t1 = build(0, 4095)
    t2 = build(2000, 6095)
    total = 0
    for _ in range(40):
        for k in inorder(t1):
            total += k
    print(total)
    count = 0
    last = -1
    ordered = True
    for _ in range(12):
        for v in merge(inorder(t1), inorder(t2)):
            if v < last:
                ordered = False
            last = v
            count += 1
        last = -1
    print(count, ordered)
    lengths = 0
    n = 0
    for _ in range(12):
        for p in paths(t1, ()):
            lengths += len(p)
            n += 1
    print(n, lengths)
    s = 0
    for _ in range(20):
        for v in scaled(evens(inorder(t2)), 3):
            s += v
    print(s)


main()
