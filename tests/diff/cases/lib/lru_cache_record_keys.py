# functools.lru_cache hits keyed by records and by values equal to them: namedtuples, tuples
# of namedtuples, a namedtuple and the plain tuple equal to it, equal numbers of other types
# (1, 1.0, True), str subclasses, many arguments, a bounded cache whose hits change which entry
# goes first, a wrapper whose attributes were set again, and argument classes that gain a
# __hash__ and an __eq__ after their instances were cached.
import collections
import functools

calls = []
State = collections.namedtuple("State", "a b turn")
Action = collections.namedtuple("Action", "name damage accuracy heal")


@functools.lru_cache(maxsize=None)
def step(s, action):
    calls.append((s.a, action.name))
    return (s.a - action.damage, action.accuracy)


states = [State(a, 5, a % 2) for a in range(4)]
actions = (Action("strike", 3, 0.9, 0), Action("rest", 0, 1.0, 2))
for _ in range(3):
    for s in states:
        for act in actions:
            step(s, act)
# Equal records made anew, and the plain tuples equal to them, are the same keys.
print(step(State(1, 5, 1), Action("strike", 3, 0.9, 0)), step((2, 5, 0), ("rest", 0, 1.0, 2)))
print(step.cache_info(), len(calls))


@functools.lru_cache(maxsize=None)
def pair(x, y):
    calls.append(("pair", x, y))
    return (x, y)


# Two arguments: the key is the arguments' tuple whatever their types.
print(pair(1, 0), pair(1.0, 0), pair(True, 0), pair(1, 0.0), pair(1, y=0), pair.cache_info())
print(pair(2 ** 70, 0), pair(2.0 ** 70, 0), pair(float(2 ** 70), 0), pair.cache_info())
print(pair(0.5, 0), pair(float("nan"), 0), pair(-0.0, 0), pair(0, 0), pair(None, 0),
      pair(None, 0), pair.cache_info())


class Name(str):
    pass


print(pair("a", 0), pair(Name("a"), 0), pair(Name("b"), 0), pair("b", 0), pair.cache_info())
print(pair((states[0], states[1]), 0), pair((State(0, 5, 0), State(1, 5, 1)), 0),
      pair(((states[0], 1), "x"), 0), pair(((State(0, 5, 0), 1), "x"), 0), pair.cache_info())
print(pair(b"x", 0), pair(b"x", 0), pair(len, 0)[0] is len, pair(len, 0)[0] is len,
      pair(State, 0)[0] is State, pair(State, 0)[0] is State, pair.cache_info())


@functools.lru_cache(maxsize=None)
def many(*args):
    calls.append(("many", len(args)))
    return sum(args)


print([many(*range(n)) for n in (0, 1, 8, 9, 12, 0, 1, 8, 9, 12)], many.cache_info())


@functools.lru_cache(maxsize=3)
def bounded(s, k):
    calls.append(("bounded", s.a, k))
    return s.a * k


for s, k in [(states[0], 1), (states[1], 1), (states[2], 1), (states[0], 1), (states[3], 1),
             (states[1], 1), (states[0], 1), (states[2], 1), (states[0], 1)]:
    bounded(s, k)
print(bounded.cache_info(), [c for c in calls if c[0] == "bounded"])

bounded.cache_clear()
print(bounded(states[0], 2), bounded(states[0], 2), bounded.cache_info())


class Point:
    def __init__(self, x):
        self.x = x


@functools.lru_cache(maxsize=None)
def at(p):
    calls.append(("at", p.x))
    return p.x


p1, p2 = Point(1), Point(1)
print(at(p1), at(p1), at(p2), at.cache_info())
# The class now hashes and compares by value: an equal point finds the first one's entry.
Point.__hash__ = lambda self: hash(self.x)
Point.__eq__ = lambda self, other: isinstance(other, Point) and self.x == other.x
print(at(Point(1)), at(p1), at(Point(2)), at(Point(2)), at.cache_info())


class Box:
    def __init__(self, v):
        self.v = v


@functools.lru_cache(maxsize=None)
def boxed(b):
    return b.v


b = Box(3)
print(boxed(b), boxed(b), boxed.cache_info())
Box.__hash__ = None
try:
    boxed(b)
except TypeError as e:
    print("TypeError", boxed.cache_info())
