# Dict items keyed by int enumeration members and tuples of them, read and stored through a
# dict subclass (defaultdict, one with its own __missing__, one with its own __setitem__) and
# an exact dict: hits, misses that reach __missing__, keys whose class's __hash__ must run at
# every use (counted), and unhashable tuple keys.
from collections import defaultdict
from enum import IntEnum


class Kind(IntEnum):
    RECEIVE = 1
    SHIP = 2
    NEG = -1
    BIG = 2 ** 62


calls = []


class Loud(IntEnum):
    A = 1
    B = 2

    def __hash__(self):
        calls.append(self.name)
        return hash(self._value_)


class Point:
    def __init__(self, x):
        self.x = x

    def __hash__(self):
        calls.append(("point", self.x))
        return self.x

    def __eq__(self, other):
        return isinstance(other, Point) and other.x == self.x


class Fallback(dict):
    def __missing__(self, key):
        return ("missing", key)


class Logged(dict):
    def __setitem__(self, key, value):
        calls.append(("set", key))
        dict.__setitem__(self, key, value)


kinds = list(Kind)
counts = defaultdict(int)
pairs = defaultdict(int)
plain = {}
for i in range(300):
    k = kinds[i % len(kinds)]
    counts[k] += 1
    pairs[("east" if i % 3 else "west", k)] += i
    plain[k] = plain.get(k, 0) + 2
    plain[(k, i % 2)] = i
print(sorted((k.name, n) for k, n in counts.items()))
print(sorted((w, k.name, n) for (w, k), n in pairs.items()))
print(counts[Kind.BIG], pairs[("north", Kind.SHIP)], len(pairs))
print(plain[Kind.NEG], plain[(Kind.BIG, 1)], plain.get(Kind.SHIP), plain.get((Kind.SHIP, 5)), len(plain))

fb = Fallback({Kind.SHIP: "ship", (Kind.RECEIVE, "x"): "rx"})
print(fb[Kind.SHIP], fb[(Kind.RECEIVE, "x")], fb[Kind.RECEIVE], fb[(Kind.SHIP, "x")])

logged = Logged()
for k in (Kind.SHIP, (Kind.SHIP, Kind.NEG), Kind.SHIP):
    logged[k] = 1
print(len(logged), calls)
calls.clear()

loud = defaultdict(list)
for i in range(4):
    loud[Loud.A if i % 2 else Loud.B].append(i)
    loud[(Loud.A, i % 2)].append(i)
print(sorted((str(k), v) for k, v in loud.items()), len(calls))
calls.clear()

points = defaultdict(int)
for i in range(5):
    points[Point(i % 2)] += 1
    points[(Point(1), Kind.SHIP)] += 1
print(sorted((getattr(k, "x", -1), v) for k, v in points.items()), len(calls))

for target in (defaultdict(int), {}, Fallback()):
    for key in ((Kind.SHIP, [1]), (Kind.SHIP, (Kind.NEG, {}))):
        try:
            target[key] = 1
        except TypeError as e:
            print("store", type(target).__name__, type(e).__name__)
        try:
            target[key]
        except TypeError as e:
            print("read", type(target).__name__, type(e).__name__)

# A text looked up in a table whose key is an instance equal to it (same hash, __eq__ says
# so), in a table that also holds members, and misses that find nothing.
class Name:
    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return hash(self.n)

    def __eq__(self, other):
        return self.n == (other.n if isinstance(other, Name) else other)


names = {Name("alpha"): 1, Kind.SHIP: 2, "beta": 3}
sub = defaultdict(int, names)
print(names["alpha"], names.get("alpha"), names.get("gamma"), names["beta"], sub["beta"], sub["gamma"])
try:
    names["delta"]
except KeyError as e:
    print("KeyError", e)

# Members used as keys many times, then their class's __hash__ replaced: the keys stored under
# the old hash are no longer found, as their hash is asked again.
class Shade(IntEnum):
    A = 1
    B = 2


d = {Shade.A: "a", (Shade.B, 1): "b"}
dd = defaultdict(int)
for i in range(3):
    dd[Shade.A] += 1
    dd[(Shade.A, Shade.B)] += 1
print(d[Shade.A], d[(Shade.B, 1)], dict(dd))
Shade.__hash__ = lambda self: 7
print(Shade.A in d, d.get(Shade.A), (Shade.B, 1) in d, Shade.A in dd, (Shade.A, Shade.B) in dd, hash(Shade.A))
dd[Shade.A] += 5
print(sorted(dd.values()), len(dd))

# dict.get of texts and ints, found, missing, and equal to an instance key by its __eq__.
mixed = {Name("alpha"): 1, Name(5): "five", Kind.RECEIVE: "r", "beta": 2, 7: "seven"}
for probe in ("alpha", "beta", "gamma", 5, 7, 8, -1, True):
    print(repr(probe), mixed.get(probe), mixed.get(probe, "dflt"))
