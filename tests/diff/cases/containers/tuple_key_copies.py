# Tuple keys taken over by set algebra, copies and updates stay whole after the table they came
# from changes or goes away; equal numbers of every kind hash and compare alike inside tuples;
# set algebra mixes sets, frozensets and other iterables; a set or dict changed while a loop
# walks it is an error.
def grid(n):
    return {(x, (y, float(x))) for x in range(n) for y in range(n)}


a = grid(6)
b = {(x, (y, x)) for x in range(3, 9) for y in range(6)}
parts = [a | b, a & b, a - b, a ^ b, a.union(b), a.intersection(b), set(a), a.copy(), frozenset(a)]
c = set()
c.update(a)
parts.append(c)
a.clear()
del b
for p in parts:
    print(len(p), (4, (5, 4)) in p, (4.0, (5, 4.0)) in p, (1, (2, 1)) in p, (8, (0, 8)) in p)
keep = parts[1]
keep.discard((3, (0, 3)))
print(sorted((x, (y, int(z))) for x, (y, z) in keep)[:3], sorted(parts[6])[-2:])

d = {(i, ("t", i % 2)): i for i in range(10)}
e = dict(d)
f = {**d}
d.clear()
print(e[(3.0, ("t", True))], f[(4, ("t", 0.0))], len(e), len(f), (9, ("t", 1)) in e)

print(hash((1, 2)) == hash((1.0, True + 1)), hash((0,)) == hash((-0.0,)) == hash((False,)))
print(hash(((1, 2), 3)) == hash(((1.0, 2.0), 3.0)), hash(("a", (1,))) == hash(("a", (True,))))
print({(1, 2), (1.0, 2.0), (True, 2)}, {((0, 1), 2): "x", ((-0.0, 1.0), 2): "y"})
print(hash(frozenset({1, 2})) == hash(frozenset({2.0, 1.0})), {frozenset({1}): "a"}[frozenset({1.0})])
print(frozenset({(1, 2)}) in {frozenset({(1.0, 2.0)})}, {frozenset(): 1, frozenset({()}): 2}[frozenset({()})])

s = {1, 2, (3, 4)}
fz = frozenset({2, (3, 4), 5})
for r in (s | fz, s & fz, s - fz, s ^ fz, fz | s, fz & s, fz - s):
    print(sorted(r, key=repr), type(r).__name__)
print(sorted(s ^ frozenset({(3.0, 4.0), 2.0}), key=repr), sorted(fz - {(3.0, 4.0)}, key=repr), s == {1.0, 2, (3.0, 4)})
print(sorted(s.union([5, (1, 2)], (6,)), key=repr), sorted(s.intersection(iter([2, (3, 4)])), key=repr))
print(s.issubset([1, 2, (3, 4), 9]), s.issuperset(range(1, 3)), s.isdisjoint(x for x in [7, 8]))
print(sorted(s.difference("ab", [1]), key=repr), sorted(s.symmetric_difference([(3.0, 4.0), 9]), key=repr))

for make in (lambda: {1, 2, 3}, lambda: {1: 0, 2: 0, 3: 0}):
    t = make()
    try:
        for x in t:
            if isinstance(t, set):
                t.add(x + 10)
            else:
                t[x + 10] = 0
    except RuntimeError as err:
        print("RuntimeError", err)
    t = make()
    try:
        for x in t:
            if isinstance(t, set):
                t.discard(x)
            else:
                del t[x]
    except RuntimeError as err:
        print("RuntimeError", err)
