# Objects of every common kind made and dropped in turn, so that each freed place is taken by
# an object of another kind: nothing of the dead object (its text, its items, its hash, its
# registration as a key) shows through in the next one.
class Key:
    def __init__(self, v):
        self.v = v

    def __hash__(self):
        return self.v % 3

    def __eq__(self, other):
        return isinstance(other, Key) and self.v == other.v


class Node:
    def __init__(self, left, right):
        self.left = left
        self.right = right


def gen(n):
    for i in range(n):
        yield i * i


kept = {}
checks = []
for round in range(200):
    t = "文本" + str(round)
    b = t.encode("utf-8")
    big = 10 ** 30 + round
    tup = (t, round, (big, b))
    lst = [t, tup, [round] * 3]
    d = {t: lst, round: tup}
    s = {t, round, b}
    k = Key(round)
    kept[k] = round
    inst = Node(Node(None, lst), Node(d, s))
    g = gen(3)
    first = next(g)
    f = lambda x, _t=t: _t + x
    checks.append((len(t), len(b), big % 7, len(tup), len(lst), len(d), len(s), first, f("!")[-1]))
    # Drop them all, deepest last, so their places are free for the next round's objects.
    del t, b, big, tup, lst, d, s, inst, g, f
    if round % 2:
        del kept[Key(round)]
        k = None

print(len(kept), sorted(kv.v for kv in kept)[:5], Key(4) in kept, Key(5) in kept)
print(checks[0], checks[-1], len(set(checks)))

# A chain of nested lists and tuples a few thousand deep is freed without running out of
# stack, and the memory it held is reused by what comes after.
chain = None
for i in range(5000):
    chain = [chain, (i, "x" * (i % 5))]
depth = 0
node = chain
while node is not None:
    depth += 1
    node = node[0]
chain = None
node = None
texts = ["t" + str(i) for i in range(5000)]
print(depth, len(texts), texts[4999], len({x: 1 for x in texts}))

# Instances with a __hash__ die while keys of a dict, and new ones of equal value find nothing
# that was not stored.
table = {}
for i in range(50):
    table[Key(i)] = i
for i in range(0, 50, 2):
    del table[Key(i)]
found = [i for i in range(50) if Key(i) in table]
print(len(table), found[:5], table.get(Key(7)), table.get(Key(8)))
