# Property reads at one site, across the things that change which answer is right: a setter
# beside the getter, the property replaced or removed on the class after the
# site has run, __slots__, subclasses that override
# the property, and sites that see several classes in turn.


class Temp:
    def __init__(self, c):
        self._c = c

    @property
    def f(self):
        return self._c * 9 / 5 + 32

    @f.setter
    def f(self, v):
        self._c = (v - 32) * 5 / 9


def read_f(o):
    return o.f


t = Temp(100)
for _ in range(3):
    print(read_f(t))
t.f = 32
print(read_f(t), t._c)

# The property replaced on the class after the site has read it several times.
for _ in range(3):
    read_f(t)
Temp.f = property(lambda self: "replaced")
print(read_f(t))
Temp.f = 7
print(read_f(t))
del Temp.f
try:
    read_f(t)
except AttributeError as e:
    print("AttributeError", e)


# A getter that raises.
class Flaky:
    @property
    def p(self):
        raise ValueError("bad")


def read_p(o):
    return o.p


for _ in range(2):
    try:
        read_p(Flaky())
    except ValueError as e:
        print("ValueError", e)


# __slots__ beside a property, and a slot written through the property's setter.
class Slotted:
    __slots__ = ("_v",)

    def __init__(self, v):
        self._v = v

    @property
    def v(self):
        return self._v

    @v.setter
    def v(self, x):
        self._v = x * 2


def read_v(o):
    return o.v


s = Slotted(3)
for _ in range(3):
    print(read_v(s))
s.v = 5
print(read_v(s))


# One site over a base and subclasses: inherited, overridden by another property, by a
# plain class attribute, and by a method.
class Base:
    @property
    def name(self):
        return "base"


class Same(Base):
    pass


class Other(Base):
    @property
    def name(self):
        return "other"


class Plain(Base):
    name = "plain"


class Method(Base):
    def name(self):
        return "method"


def read_name(o):
    return o.name


objs = [Base(), Same(), Other(), Plain(), Method()]
for _ in range(3):
    print([read_name(o) if not callable(read_name(o)) else read_name(o)() for o in objs])

# A subclass given an overriding property after the site has run.
Same.name = property(lambda self: "same now")
print([read_name(o) if not callable(read_name(o)) else read_name(o)() for o in objs])


# A getter with defaults and one with a star parameter.
class Odd:
    def _get(self, extra=10):
        return extra + 1

    def _star(*args):
        return len(args)

    a = property(_get)
    b = property(_star)


def read_ab(o):
    return o.a, o.b


for _ in range(2):
    print(read_ab(Odd()))
