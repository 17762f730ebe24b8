# Tuples, namedtuples and tuples of records as dict keys and set elements: equal keys find
# each other whatever builds them, and a class's own __eq__/__hash__ still answers.
import collections
from functools import lru_cache

Point = collections.namedtuple("Point", ["x", "y"])
Move = collections.namedtuple("Move", ["name", "weight", "odds"])
_missing = object()

# A namedtuple and the plain tuple it equals are one key, numbers equal across int and float.
d = {Point(1, 2): "p", (3, 4): "t", Point(0.5, 2): "half"}
for k in [(1, 2), Point(1, 2), (1.0, 2), Point(True, 2.0), Point(3, 4), (3.0, 4.0), (0.5, 2),
          Point(0.5, 2.0), (2, 1), Point(1, 3), (1,), (1, 2, 3)]:
    print(k, k in d, d.get(k, _missing) is _missing, d.get(k, "none"))
d[(1.0, 2.0)] = "replaced"
print(sorted(d.items(), key=repr), type(list(d)[0]).__name__)

# Tuples of records, as a cached call's arguments are, against tuples of plain tuples.
pairs = {}
moves = [Move("strike", 3, 0.9), Move("rest", 0, 1.0), Move("blast", 6, 0.5)]
for i, m in enumerate(moves):
    pairs[(Point(i, i + 1), m)] = i
for k in [(Point(0, 1), moves[0]), ((0, 1), ("strike", 3, 0.9)), ((1.0, 2), ("rest", 0, 1)),
          (Point(2, 3), Move("blast", 6.0, 0.5)), (Point(2, 3), Move("blast", 6, 0.25)),
          (Point(0, 1),), ((0, 1), moves[0], 1), ((Point(0, 1), moves[0]),)]:
    print(k in pairs, pairs.get(k, _missing) is _missing, pairs.get(k, -1))
s = {(Point(1, 1), "a"), ((2, 2), "b")}
print((Point(2, 2), "b") in s, ((1.0, 1), "a") in s, ((1, 1), "b") in s)

# Integral floats past int64 inside records still equal their integers.
big = {(Point(10 ** 20, -1), "big"): 1}
print(((1e20, -1.0), "big") in big, ((Point(1e20, -1)), "big") in big, ((1e19, -1), "big") in big)


@lru_cache(maxsize=None)
def score(p, m):
    return p.x * m.weight + p.y * m.odds


total = 0.0
for _ in range(3):
    for i in range(4):
        for m in moves:
            total += score(Point(i, 2), m)
print(round(total, 6), score.cache_info())


# A tuple subclass with its own __eq__ and __hash__: both are called for its keys.
class Folded(tuple):
    calls = []

    def __eq__(self, other):
        Folded.calls.append("eq")
        return tuple(str(x).lower() for x in self) == tuple(str(x).lower() for x in other)

    def __hash__(self):
        Folded.calls.append("hash")
        return hash(tuple(str(x).lower() for x in self))


f = {Folded(("A", "b")): 1}
print(Folded(("a", "B")) in f, f.get(Folded(("a", "c")), "no"), f[Folded(("A", "B"))], "hash" in Folded.calls,
      "eq" in Folded.calls)
print((Folded(("x",)), 1) in {(Folded(("X",)), 1)}, ("x", 1) in {(Folded(("X",)), 1)})


# A str subclass inside a tuple key is the text it holds.
class Tag(str):
    pass


t = {(Tag("k"), 1): "tag"}
print(("k", 1) in t, t[("k", 1.0)], (Tag("k"), 1) in {("k", 1): 0})


# A record class that stops being hashable is refused at once, not from an old answer.
class Pair(tuple):
    pass


pd = {(Pair((1, 2)), 0): "pair", Pair((5, 6)): "bare"}
print(((1, 2), 0) in pd, pd[Pair((1, 2)), 0], pd[(5, 6)], pd.get((Pair((5, 6)), 0), "miss"))
Pair.__hash__ = None
for key in [(Pair((1, 2)), 0), Pair((5, 6))]:
    try:
        pd.get(key)
        print("hashable")
    except TypeError:
        print("TypeError")
print(((1, 2), 0) in pd, (5, 6) in pd)


# A base class gaining and losing __hash__ and __eq__ changes its subclasses' keys at once.
class Base(tuple):
    pass


class Sub(Base):
    pass


class Refused(Base):
    __hash__ = None


try:
    {Refused((1,)): 1}
    print("hashable")
except TypeError:
    print("TypeError")
bd = {Sub((1, 2)): "sub"}
print(bd[(1, 2)], (Sub((1, 2)), 3) in {((1, 2), 3)})
Base.__hash__ = lambda self: 7
Base.__eq__ = lambda self, other: tuple.__eq__(self, other)
print(Sub((1, 2)) in bd, bd.get(Sub((1, 2)), "miss"), (Sub((1, 2)), 3) in {((1, 2), 3)})
del Base.__eq__
del Base.__hash__
print(Sub((1, 2)) in bd, bd.get((Sub((1, 2)), 3), "miss"), bd[Sub((1, 2))])


# A tuple subclass with its own __hash__ alone is keyed by that hash, inside tuples too.
class Seven(tuple):
    def __hash__(self):
        return 7


sd = {(Seven((1, 2)), 3): 1, Seven((4,)): 2}
print(((1, 2), 3) in sd, (Seven((1, 2)), 3) in sd, sd.get((Seven((1, 2)), 3), "miss"), (4,) in sd,
      sd.get(Seven((4,))), Seven((1, 2)) in {(1, 2)}, (Seven((1, 2)),) in {((1, 2),)})
