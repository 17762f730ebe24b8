# Tuples of every short length and a few longer ones, through the operations that read,
# build, compare, key and take them apart: the answers must not depend on the length.


def make(n, base=0):
    return tuple(range(base, base + n))


for n in range(7):
    t = make(n)
    u = make(n, 1)
    print(n, t, len(t), t == make(n), t != u, t < u, t + u, t * 2, t[1:], t[::-1], t[:-1])
    print(" ", 2 in t, t.count(1), [x * 2 for x in t], list(t), tuple(t) == t, hash(t) == hash(make(n)))
    d = {t: n, u: -n}
    print(" ", d[make(n)], d.get(make(n, 1)), make(n) in {t}, len({t, make(n), u}))
    if n:
        print(" ", t[0], t[-1], t.index(n - 1), max(t), min(t), sum(t), sorted(t, reverse=True))

# Unpacking at the boundary lengths, starred and nested.
a, b, c = make(3)
w, x, y, z = make(4)
first, *rest = make(5)
*init, last = make(4)
(p, q), (r, s, t2) = make(2), make(3, 5)
print(a, b, c, w, x, y, z, first, rest, init, last, p, q, r, s, t2)
for n in (2, 3, 4):
    try:
        i, j, k = make(n)
        print("three", i, j, k)
    except ValueError:
        print("ValueError")

# Tuples built from other tuples and from iterables, holding containers and themselves nested.
nested = (make(3), [1, 2], {"k": make(4)}, (make(1),), ())
print(nested, len(nested), nested[2]["k"][3], nested[3][0][0])
print(tuple("abcd"), tuple(x for x in "ab"), tuple({3: 0, 1: 0}), tuple(range(5))[1::2])
print(make(3) + make(1), make(1) + make(3), make(2) * 3, 0 * make(4), make(4)[1:3] + make(4)[2:])
print(sorted([make(4, 2), make(3, 2), make(4, 1), make(2, 9), make(5)]))
print(make(3) < make(4), make(4) < make(3), (1, 2, 3) == (1.0, 2.0, 3.0), (1, (2, 3)) < (1, (2, 4)))
keys = {}
for n in range(6):
    for k in range(n + 2):
        keys[make(n, k)] = keys.get(make(n, k), 0) + 1
print(len(keys), sorted(keys.items())[:5])
print({make(3): 1}.get((0, 1, 2)), {make(4): 1}.get((0.0, 1, 2, 3)), (True, 2) in {(1, 2)})
big = [make(i % 6, i) for i in range(2000)]
print(sum(len(t) for t in big), sum(sum(t) for t in big), len(set(big)))
del big
print(repr(()), repr((1,)), str((None, "s", 1.5, b"b")))
