# Records of numbers (namedtuples, tuple subclasses) as dict keys and set elements, read with
# d[k], d.get and `in` and stored with d[k] = v: the very record, an equal one and the plain
# tuple are one key, and whatever makes a record's key other than its numbers (its class's
# __eq__ or __hash__, given at any time, a big int, a fraction, a nested record) still counts.
import collections

State = collections.namedtuple("State", ["a", "b", "turn"])
Wide = collections.namedtuple("Wide", "c0 c1 c2 c3 c4 c5 c6 c7 c8")
Empty = collections.namedtuple("Empty", [])
_missing = object()

states = [State(a, b, t) for a in range(3) for b in range(3) for t in (0, 1)]
values = {s: 0.0 for s in states}
twins = [State(*s) for s in states]
for rnd in range(3):
    for s, t in zip(states, twins):
        values[t] = values[s] + s.a - s.b * 0.5 + rnd
print(len(values), sum(values.values()), all(type(k) is State for k in values))
print([k is s for k, s in zip(values, states)].count(True))

# Equal keys across records, tuples, bools and integral floats; misses of every near shape.
for k in [State(1, 2, 0), (1, 2, 0), State(1.0, 2, False), State(True, 2.0, 0), (1, 2.0, 0),
          State(1, 2, 2), State(0.5, 2, 0), State(10 ** 20, 0, 0), (1, 2), State(-1, 0, 0),
          State(2, 2, 1)]:
    try:
        item = values[k]
    except KeyError:
        item = "KeyError"
    print(k, k in values, values.get(k, "miss"), values.get(k, _missing) is _missing, item)

# Stores under an equal record keep the first key object; new records append in order.
d = {(1, 2, 0): "tuple"}
d[State(1, 2, 0)] = "record"
d[State(1.0, 2.0, 0)] = "float record"
d[State(2, 2, 0)] = "new"
d[State(0.5, 0, 0)] = "fraction"
d[State(10 ** 20, 0, 0)] = "big"
print(d, [type(k).__name__ for k in d])
print(d[(10 ** 20, 0, 0)], d[1e20, 0, 0], d.get((0.5, 0, 0)), State(2.0, 2, 0) in d)
s = {State(1, 1, 1), (2, 2, 2)}
s.add(State(2, 2, 2))
s.add(State(3, 3, 3))
print(sorted(s), State(1.0, 1, True) in s, State(1, 1, 0) in s)

# Longer records, the empty record and nested records.
w = {Wide(*range(9)): "wide", Empty(): "empty", State(State(1, 1, 1), 2, 0): "nested"}
print(w[tuple(range(9))], w[()], w[(1, 1, 1), 2, 0], State((1, 1, 1), 2, 0) in w,
      w.get(State(State(1, 1, 0), 2, 0), "miss"))

# A record class that gains __eq__ or __hash__ after its records were keys answers by them.
class Cell(State):
    pass

cells = {Cell(0, 0, 0): "origin", Cell(1, 0, 0): "east"}
c = Cell(0, 0, 0)
print(cells[c], cells.get(Cell(1, 0, 0)), c in cells, cells.get((0, 0, 0)))
Cell.__eq__ = lambda self, other: False
Cell.__hash__ = lambda self: hash(tuple(self))
print(c in cells, cells.get(c, "miss"), Cell(1, 0, 0) in cells)
cells[c] = "stored"
print(len(cells), cells.get(c, "miss"))
del Cell.__eq__
del Cell.__hash__
print(c in cells, cells.get((1, 0, 0)), Cell(1, 0, 0) in cells, len(cells))
cells[Cell(9, 9, 9)] = "nine"
print(cells.get(Cell(9, 9, 9)), (9, 9, 9) in cells, len(cells))

# A dict subclass's own __setitem__ and __missing__ still run for record keys.
class Logged(dict):
    def __setitem__(self, key, value):
        print("set", key, value)
        super().__setitem__(key, value)

    def __missing__(self, key):
        return "missing " + repr(key)

lg = Logged()
lg[State(1, 2, 3)] = 4
print(lg[State(1, 2, 3)], lg[(1, 2, 3)], lg[State(3, 2, 1)])
counts = collections.Counter([State(0, 0, 0), State(0, 0, 0), (0, 0, 0), State(1, 0, 0)])
dd = collections.defaultdict(list)
dd[State(1, 1, 1)].append(1)
dd[(1, 1, 1)].append(2)
print(counts, dict(dd))

# A record class that sets __hash__ to None refuses its records as keys for `in` too.
class Frozen(State):
    pass

fz = {Frozen(1, 2, 3): "f"}
fs = {Frozen(1, 2, 3)}
print(Frozen(1, 2, 3) in fz, (1, 2, 3) in fs)
Frozen.__hash__ = None
for probe in (lambda: Frozen(1, 2, 3) in fz, lambda: Frozen(1, 2, 3) in fs,
              lambda: Frozen(1, 2, 3) not in fz, lambda: fz.get(Frozen(1, 2, 3)),
              lambda: fz[Frozen(1, 2, 3)], lambda: (1, 2, 3) in fz):
    try:
        print(probe())
    except TypeError:
        print("TypeError")
