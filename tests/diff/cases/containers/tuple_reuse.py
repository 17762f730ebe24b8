# Tuples freed and made again in every small length: items, unpacking, identity of what they
# hold, nested trees torn down and rebuilt, and a deep chain freed at once.
def tree(depth):
    if depth == 0:
        return (None, None)
    return (tree(depth - 1), tree(depth - 1))


def size(t):
    left, right = t
    return 1 if left is None else 1 + size(left) + size(right)


for depth in range(6):
    print(depth, size(tree(depth)), size(tree(depth)))

shared = ["held"]
for n in range(1, 11):
    for round in range(3):
        t = tuple(shared if k == round else k * n for k in range(n))
        print(n, len(t), t, t[round % n] is shared)
        del t
    made = [tuple(range(n)) for _ in range(4)]
    del made
    print(n, tuple(range(n)) == tuple(range(n)), (n,) * 2)

pairs = [(k, str(k)) for k in range(50)]
del pairs[::2]
again = [(k, [k]) for k in range(50)]
print(pairs[:3], again[:3], sum(a for a, _ in again))

chain = None
for k in range(100000):
    chain = (chain, k)
depth = 0
while chain is not None:
    chain, last = chain
    depth += 1
print(depth, last)
chain = None
for k in range(100000):
    chain = (k, chain)
chain = None
print((1, 2) + (3,), divmod(17, 5), dict(a=1).popitem())
