# Data class comparisons and __init__ where fields hold plain and not-so-plain values: sorts
# over ints, floats, bools, NaN, signed zeros, non-ASCII strs and mixed number kinds; fields
# whose values compare through their own methods (the calls printed in order), that cannot be
# ordered, that are missing, or that a __getattribute__ rewrites; a class whose ordering
# method is replaced or swapped after decoration; and __init__ with builtin and script
# factories, a builtin as a plain default, a property over a field, and frozen classes.
from dataclasses import dataclass, field, FrozenInstanceError


@dataclass(order=True)
class P:
    a: object
    b: object = 0


def show(xs):
    return [(x.a, x.b) for x in xs]


nan = float("nan")
tables = [
    [P(3, 1), P(1.5, 2), P(True, 3), P(1, 4), P(-0.0, 5), P(0, 6), P(0.0, 7), P(2, 0), P(1.0, 9)],
    [P("é", 1), P("e", 2), P("z", 3), P("ß", 4), P("", 5), P("e", 0), P("日本", 6)],
    [P(1, 2.5), P(1, 2), P(1, True), P(1, 2.0), P(0, nan), P(1, -1)],
]
for xs in tables:
    print(show(sorted(xs)), show(sorted(xs, reverse=True)))
for x, y in ((P(1, 2), P(1, 2.0)), (P(nan, 1), P(nan, 1)), (P(1, "a"), P(1, "b")), (P(2, 0), P(1.5, 9))):
    print(x < y, x <= y, x > y, x >= y, x == y)
n = P(nan, 1)
print(n == n, n < n, sorted([P(1, nan), P(1, 0), P(0, nan)]) [0].a)


class Loud:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        print("  eq", self.v, other.v)
        return self.v == other.v

    def __lt__(self, other):
        print("  lt", self.v, other.v)
        return self.v < other.v

    def __repr__(self):
        return "L" + str(self.v)


print(show(sorted([P(1, Loud(3)), P(0, Loud(9)), P(1, Loud(1)), P(1, Loud(2))])))
for bad in ([P(1, None), P(1, 2)], [P(1, (1, 2)), P(1, (1, 3)), P(1, [0])], [P(1, "a"), P(1, 2)]):
    try:
        print(show(sorted(bad)))
    except TypeError as e:
        print("TypeError", e)

gone = P(1, 2)
del gone.b
try:
    sorted([P(1, 3), gone])
except AttributeError as e:
    print("AttributeError", e)


@dataclass(order=True)
class Flipped:
    a: int
    b: str

    def __getattribute__(self, name):
        value = object.__getattribute__(self, name)
        return -value if name == "a" else value


print([(object.__getattribute__(f, "a"), f.b) for f in sorted([Flipped(1, "x"), Flipped(3, "y"), Flipped(2, "z")])])


@dataclass(order=True)
class Swap:
    a: int
    b: int


swaps = [Swap(i % 3, i) for i in range(7)]
print([(s.a, s.b) for s in sorted(swaps)])
Swap.__lt__ = Swap.__gt__
print([(s.a, s.b) for s in sorted(swaps)])
Swap.__lt__ = lambda self, other: self.b % 4 < other.b % 4
print([(s.a, s.b) for s in sorted(swaps)], min(swaps))


@dataclass(order=True)
class Base:
    a: int


@dataclass(order=True)
class Child(Base):
    pass


print([type(x).__name__ for x in sorted([Child(2), Child(1)])], sorted([Base(2), Base(1)]))
try:
    sorted([Child(2), Base(1)])
except TypeError as e:
    print("TypeError", e)

calls = []


def made():
    calls.append(len(calls))
    return len(calls)


@dataclass
class Init:
    a: int
    b: object = len
    c: list = field(default_factory=list)
    d: dict = field(default_factory=dict)
    e: int = field(default_factory=made)
    f: set = field(default_factory=set)


one, two = Init(1), Init(2, 3, [4])
print(one, two, one.c is two.c, one.d is two.d, calls, Init(5, 6, 7, 8, 9, 10), calls)


@dataclass
class Watched:
    x: int = 0
    y: str = "y"


def set_x(self, v):
    print("  set x", v)
    object.__setattr__(self, "_x", v * 10)


Watched.x = property(lambda self: self._x, set_x)
w = Watched(4)
print(w.x, w.y, Watched().x)


@dataclass(frozen=True, order=True)
class Frozen:
    a: int
    tags: tuple = field(default_factory=tuple)


fz = Frozen(2)
try:
    fz.a = 3
except FrozenInstanceError as e:
    print("FrozenInstanceError", e)
print(fz, sorted([Frozen(3), fz, Frozen(1, (1,))]), hash(fz) == hash(Frozen(2)))
