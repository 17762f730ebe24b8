# Classes whose call is their __new__'s call: arguments, defaults and keywords, what __new__
# may return, inheritance, a later __init__ or __new__, wrappers, and one call site that meets
# several classes.


class Money:
    def __new__(cls, amount=0, unit="CNY", *rest, **options):
        self = object.__new__(cls)
        self.amount = amount
        self.unit = unit
        self.rest = rest
        self.options = sorted(options.items())
        return self


def show(m):
    return (type(m).__name__, m.amount, m.unit, m.rest, m.options)


print(show(Money()))
print(show(Money(5)))
print(show(Money(5, "USD")))
print(show(Money(unit="EUR")))
print(show(Money(1, "JPY", 2, 3, 4, 5, 6, 7, 8, 9, 10)))
print(show(Money(1, **{"note": "x", "tag": 2})))
print(show(Money(*[7, "GBP"])))


class Fixed:
    def __new__(cls, n, scale=2):
        d = object.__new__(cls)
        d.n = n
        d.scale = scale
        return d


class Cents(Fixed):
    pass


class Loud(Fixed):
    def __init__(self, n, scale=2):
        self.loud = n * 10


# One call site, several classes: each gets its own __new__ and __init__ handling.
made = []
for k in (Fixed, Cents, Loud, Fixed, Loud, Cents):
    x = k(3)
    made.append((type(x).__name__, x.n, x.scale, getattr(x, "loud", None)))
print(made)


# __new__ may give anything: another class's instance, a number, None.
class Other:
    pass


class Maker:
    def __new__(cls, kind):
        if kind == 0:
            return 42
        if kind == 1:
            return Other()
        if kind == 2:
            return None
        return super().__new__(cls)

    def __init__(self, kind):
        self.kind = kind


print([type(Maker(i)).__name__ for i in (0, 1, 3)], Maker(2) is None, Maker(3).kind)


class Plain:
    def __new__(cls, kind):
        if kind == 0:
            return 42
        if kind == 1:
            return Other()
        return object.__new__(cls)


print([type(Plain(i)).__name__ for i in range(3)])


# A staticmethod wrapper is taken off, as for the implicit one.
class Wrapped:
    @staticmethod
    def __new__(cls, v):
        o = object.__new__(cls)
        o.v = v
        return o


print(Wrapped(9).v, type(Wrapped(9)).__name__)


# Errors raised in __new__ and wrong argument counts reach the caller.
class Picky:
    def __new__(cls, v):
        if v < 0:
            raise ValueError("negative: " + str(v))
        return object.__new__(cls)


for args in ((1,), (-1,), (), (1, 2)):
    try:
        Picky(*args)
        print("ok", args)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, args)


# Changing the classes after calls: a new __new__, a new __init__ on a base, one taken away.
class Base:
    def __new__(cls, v):
        o = object.__new__(cls)
        o.v = v
        return o


class Leaf(Base):
    pass


def make_all():
    return [(type(o).__name__, o.v, getattr(o, "seen", None)) for o in (Base(1), Leaf(2))]


print(make_all())


def base_init(self, v):
    self.seen = v * 100


Base.__init__ = base_init
print(make_all())
del Base.__init__
print(make_all())


def other_new(cls, v):
    o = object.__new__(cls)
    o.v = -v
    return o


Base.__new__ = other_new
print(make_all())
Leaf.__new__ = staticmethod(lambda cls, v: "leaf " + str(v))
print([Base(5).v, Leaf(6)])


# A metaclass __call__ speaks first.
class Meta(type):
    def __call__(cls, *args):
        return ("meta", cls.__name__, args)


class Governed(metaclass=Meta):
    def __new__(cls, v):
        return "never"


print(Governed(1, 2))


# __new__ that makes instances of its class recursively, and calls from a class method.
class Tree:
    def __new__(cls, depth):
        t = object.__new__(cls)
        t.kids = [Tree(depth - 1) for _ in range(2)] if depth else []
        return t

    @classmethod
    def leafy(cls):
        return cls(0)


def count(t):
    return 1 + sum(count(k) for k in t.kids)


print(count(Tree(5)), type(Tree.leafy()).__name__, Tree.leafy().kids)


# Subclassing decimal's Decimal keeps the class of the results made by the constructor.
from decimal import Decimal


class Price(Decimal):
    pass


class Tagged(Decimal):
    def __init__(self, value="0", context=None):
        self.tag = "t" + str(value)


p = Price("12.50")
t = Tagged("3.1")
print(type(p).__name__, p, p + 1, type(p + 1).__name__, isinstance(p, Decimal))
print(type(t).__name__, t, t.tag, Price(7), Price(-3), Price(Decimal("1.5")))


# object.__new__ itself: script classes, object, and values that are no class.
new = object.__new__
print(type(new(object)).__name__, [type(new(k)).__name__ for k in (Fixed, Cents, Other)])
for bad in (5, "x"):
    try:
        new(bad)
    except TypeError:
        print("TypeError", type(bad).__name__)
