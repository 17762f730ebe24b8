# Lookups, stores and removals of tuples of small ints (coordinates) against keys stored as
# equal tuples of other number types, as the very same object, at the tuple sizes around the
# short-tuple paths, and beside stored keys whose items hash through script code.
cells = [(q, r) for q in range(-3, 4) for r in range(-3, 4)]
d = {c: i for i, c in enumerate(cells)}
probe = [(q, r) for q in range(-4, 5) for r in range(-4, 5)]
print(sum(d.get(c, -1) for c in probe), sum(1 for c in probe if c in d), d[cells[5]], d[(-3, 2)])
# Equal keys of other number types: 1 == 1.0 == True inside the tuple, either side stored.
m = {(1.0, 2): "float", (True, 0): "bool", (0, False, -1): "mixed"}
print(m.get((1, 2)), m[(1, 0)], (0, 0, -1) in m, m.get((1, 2.5)), m.get((2, 1)))
m[(1, 2)] = "int"
m[(1, 0)] = "int too"
print(len(m), list(m), m[(1.0, 2.0)])
del m[(1, 2)]
print((1.0, 2) in m, len(m), list(m))
try:
    del m[(1, 2)]
except KeyError as e:
    print("KeyError", e)
# Large ints and non-integral floats are no small ints; equal values still meet.
nan = float("nan")
big = {(2**40, 1): "a", (2**70, 1): "b", (0.5, 1): "c", (nan, 1): "n", (2**40, 2**70): "d"}
print(big.get((2**40, 1)), big.get((2**70, 1)), big.get((0.5, 1)), big.get((nan, 1)),
      big.get((2**40, 2**70)), big.get((1, 1)), (2.0**70, 1) in big)
# Sizes 1 to 10, negative items, a tuple stored and found as itself.
for n in range(1, 11):
    t = tuple(range(-n, 0))
    s = {t: n}
    print(n, s.get(tuple(range(-n, 0))), s[t], tuple(range(-n, 0)) in s, tuple(range(n)) in s, end="; ")
print()
# Beside keys whose items hash and compare through script code.
class One:
    def __hash__(self):
        return 1
    def __eq__(self, other):
        return isinstance(other, One)
    def __repr__(self):
        return "One()"
one = One()
x = {(one, 2): "one", (3, 4): "plain", (1, 2): "int"}
print(x.get((one, 2)), (One(), 2) in x, x[(3, 4)], x.get((3, 5)), x[(1, 2)], x.get((1.0, 2)))
del x[(1, 2)]
print(list(x), x.get((1, 2)))
# Stores and removals of one key object in turn keep the table's order and count.
place = {}
for i in range(50):
    c = cells[i % len(cells)]
    place[c] = i
    if i % 3:
        del place[c]
print(len(place), list(place.items())[:5])
# Sets: membership and removal of equal tuples built apart.
walls = {(x, y) for x in range(20) for y in range(20) if (x * 7 + y * 3) % 5 == 0}
print(len(walls), sum((x, y + 2) in walls for x in range(20) for y in range(20)))
walls.discard((0, 0))
walls.remove((5, 0))
print((0, 0) in walls, (5, 0) in walls, (5.0, 0) in walls, (True, 1) in walls, len(walls))
