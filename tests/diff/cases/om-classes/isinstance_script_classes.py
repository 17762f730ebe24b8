# isinstance() against one script class: instances of the class and of subclasses, values of
# other kinds, classes themselves, script exceptions, an instance whose __class__ changed, and
# a metaclass whose __instancecheck__ has the last word.
class Base:
    pass


class Child(Base):
    pass


class Other:
    pass


class Oops(ValueError):
    pass


class Everything(type):
    def __instancecheck__(cls, value):
        return value == 42


class Liberal(metaclass=Everything):
    pass


def gen():
    yield 1


values = [Base(), Child(), Other(), 3, None, "s", [1], gen(), Base, Oops("x"), Liberal(), 42]
for cls in [Base, Child, Other, Oops, Liberal, object]:
    print(cls.__name__, [isinstance(v, cls) for v in values])

moved = Child()
moved.__class__ = Other
print(isinstance(moved, Base), isinstance(moved, Other))
moved.__class__ = Child
print(isinstance(moved, Base), isinstance(moved, Other))

hits = 0
for i in range(1000):
    if isinstance(values[i % len(values)], Base):
        hits += 1
print(hits)
