# A data class called with positional arguments only: every field filled in order from the
# arguments, then the defaults and builtin factories (a new list per instance), stores that go
# through a property's setter, classes that share or inherit the generated __init__, and the
# errors of too few and too many arguments, also when the call is made many times in a loop.
from dataclasses import dataclass, field


@dataclass
class Point:
    x: int
    y: int = 0
    tags: list = field(default_factory=list)
    meta: dict = field(default_factory=dict)


@dataclass(frozen=True)
class Frozen:
    a: int
    b: str = "b"


@dataclass
class Logged:
    value: int
    log: list = field(default_factory=lambda: ["new"])


class Watched:
    seen = []

    @property
    def level(self):
        return self._level

    @level.setter
    def level(self, v):
        Watched.seen.append(v)
        self._level = v * 10


@dataclass
class Tank(Watched):
    name: str
    level: int


class Sub(Point):
    def __post_init__(self):
        print("never called: the inherited __init__ was made without it")


points = [Point(i, i * 2) for i in range(5)]
points[0].tags.append("first")
print(points[0], points[1], points[0].tags is points[1].tags, Point(7), Point(1, 2, ["t"], {"k": 1}))
f = Frozen(3)
print(f, Frozen(4, "c"), f == Frozen(3), hash(f) == hash(Frozen(3)))
try:
    f.a = 5
except AttributeError as e:
    print(type(e).__name__)
print(Logged(1), Logged(2, ["given"]))
t = Tank("t1", 2)
print(t.level, t._level, Tank("t2", 5).level, Watched.seen)
print(Sub(1), type(Sub(2)).__name__)
for args in [(), (1, 2, [], {}, 5)]:
    try:
        Point(*args)
    except TypeError as e:
        print("TypeError")
total = 0
for i in range(2000):
    p = Point(i, -i)
    total += p.x - p.y + len(p.tags)
print(total)

# The class changing between calls of one call site: a field turned property, then another
# __init__.
def make(n):
    return Point(n, n + 1)


before = [make(i) for i in range(3)]
Point.y = property(lambda self: self._y * 100, lambda self, v: setattr(self, "_y", v))
print(len(before), make(4).y, make(5)._y)


def other_init(self, x, y=9):
    self.x = -x
    self._y = y


Point.__init__ = other_init
print(make(6).x, make(7).y, Point(8).y)
