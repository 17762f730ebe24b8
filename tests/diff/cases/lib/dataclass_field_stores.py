# The stores of a generated __init__ after the class changed: a property added to the class
# or to a base after many instances were made takes the next stores, and removing it gives
# the fields back to the instances.
from dataclasses import dataclass, field


@dataclass
class Point:
    x: int
    y: int = 0
    tags: list = field(default_factory=list)


made = [Point(i, i * 2) for i in range(50)]


def set_x(self, v):
    print("  set x", v)
    object.__setattr__(self, "_x", v + 100)


Point.x = property(lambda self: self._x, set_x)
p = Point(7, 8)
print(p.x, p.y, p.tags, sorted(vars(p)), made[3].y)
del Point.x
q = Point(9)
print(q.x, sorted(vars(q)), Point(1, 2) == Point(1, 2))


class Base:
    pass


@dataclass
class Child(Base):
    name: str
    size: int


kids = [Child("k%d" % i, i) for i in range(20)]
Base.size = property(lambda self: -1, lambda self, v: print("  base set size", v))
c = Child("late", 5)
print(c.name, c.size, sorted(vars(c)), kids[0].size)
