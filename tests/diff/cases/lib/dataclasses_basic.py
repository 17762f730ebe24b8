# Data classes: generated __init__, __repr__, __eq__, ordering, frozen, default_factory, asdict, replace.
from dataclasses import dataclass, field, asdict, astuple, replace, fields, FrozenInstanceError


@dataclass(order=True)
class P:
    x: int
    y: int = 0


print(sorted([P(2), P(1, 5)]))
print(P(1) == P(1, 0), P(1) == P(2), P(1) < P(1, 1), P(3) >= P(2, 9))
print(P(y=4, x=1), [f.name for f in fields(P)])


@dataclass
class Tank:
    name: str
    levels: list = field(default_factory=list)
    note: str = field(default="", repr=False, compare=False)


a = Tank("T1")
b = Tank("T1")
a.levels.append(3)
print(a, b, a == b, a.levels is b.levels)
print(Tank("T2", [1], "x") == Tank("T2", [1], "y"))
print(asdict(Tank("T3", [P(1, 2)])), astuple(P(7, 8)))
print(replace(P(1, 2), y=9))


@dataclass(frozen=True)
class Point:
    x: float
    y: float


pt = Point(1.5, 2.0)
try:
    pt.x = 3
except FrozenInstanceError as e:
    print("frozen:", e)
print(hash(pt) == hash(Point(1.5, 2.0)), {pt: 1}[Point(1.5, 2.0)])

for call in (lambda: P(), lambda: P(1, 2, 3), lambda: P(1, z=2)):
    try:
        call()
    except TypeError as e:
        print("TypeError")


# __post_init__ is the one the class has when it is decorated, found on the instance's class.
@dataclass
class Post:
    a: int
    b: int = 2

    def __post_init__(self):
        self.total = self.a + self.b


class PostKid(Post):
    def __post_init__(self):
        self.total = -1


print(Post(1).total, Post(1, 5).total, Post(b=3, a=1).total, PostKid(4).total)


@dataclass
class Late:
    a: int


Late.__post_init__ = lambda self: print("late post init")
print(Late(1))
