# Method calls whose receiver is not the first argument: staticmethods and classmethods called
# on instances and classes, and plain functions called on a class (Base.__init__(self, ...)),
# repeated at one site so that the cached answer is used, and after the class changes.


class Base:
    made = 0

    def __init__(self, x):
        self.x = x
        Base.made += 1

    def twice(self, k):
        return self.x * 2 + k

    @staticmethod
    def add(a, b=10):
        return a + b

    @staticmethod
    def none():
        return "none"

    @classmethod
    def make(cls, x):
        return cls(x)

    @classmethod
    def name(cls, suffix=""):
        return cls.__name__ + suffix

    @property
    def prop(self):
        return self.x


class Child(Base):
    def __init__(self, x, y):
        Base.__init__(self, x)
        self.y = y

    def twice(self, k):
        return Base.twice(self, k) + self.y


class Leaf(Child):
    def __init__(self, x):
        Child.__init__(self, x, -x)


def scale(factor):
    # A staticmethod whose function has closure cells.
    def inner(v):
        return v * factor
    return staticmethod(inner)


class Scaled:
    triple = scale(3)


b = Base(2)
c = Child(3, 4)
leaf = Leaf(5)
for i in range(3):
    print(b.add(i), Base.add(i, i), c.add(i), Child.add(1, b=i), b.none(), Leaf.none())
    print(b.name(), c.name("!"), Leaf.name(), Base.name(str(i)))
    print(Base.twice(b, i), Child.twice(c, i), c.twice(i), Base.twice(leaf, i))
    print(type(Base.make(i)).__name__, type(leaf.make(i)).__name__, Leaf.make(i).y)
    print(Scaled.triple(i), Scaled().triple(i + 1))
print(leaf.x, leaf.y, Base.made)

# An instance attribute of the name is called instead of the class's function.
own = Base(1)
own.add = lambda a: "own " + str(a)
print(own.add(1), Base.add(1))

# The class changes between calls at the same site: the new function answers.
def site(obj, v):
    return obj.add(v)


print(site(b, 1), site(Base, 1))
Base.add = staticmethod(lambda a: a * 100)
print(site(b, 1), site(Base, 1), site(c, 2))
Base.add = classmethod(lambda cls, a: cls.__name__ + str(a))
print(site(b, 1), site(Base, 1), site(c, 2))

# Generators go to the function as they are.
print(type(Base.add((x for x in range(3)))).__name__)

# Wrong argument counts, properties and missing names fail as attribute reads then calls do.
for call in (lambda: Base.none(1), lambda: b.none(1), lambda: Base.name(1, 2, 3),
             lambda: Base.twice(b), lambda: Base.prop(b), lambda: Base.missing(1),
             lambda: b.missing(1)):
    try:
        call()
    except (TypeError, AttributeError) as e:
        print(type(e).__name__)


# A class whose metaclass holds the method: found on the metaclass, bound to the class.
class Meta(type):
    def describe(cls, tag):
        return tag + ":" + cls.__name__


class WithMeta(metaclass=Meta):
    @staticmethod
    def add(a):
        return a - 1


for i in range(2):
    print(WithMeta.describe("m"), WithMeta.add(i), WithMeta().add(i))


# Deep recursion through a staticmethod and a classmethod is bounded as any other.
class Rec:
    @staticmethod
    def down(n):
        return 0 if n == 0 else 1 + Rec.down(n - 1)

    @classmethod
    def cdown(cls, n):
        return 0 if n == 0 else 1 + cls.cdown(n - 1)


print(Rec.down(200), Rec().cdown(200))
try:
    Rec.down(100000)
except RecursionError:
    print("RecursionError")


# Function values called with every small number of arguments keep their order.
def zero():
    return ()


def one(a):
    return (a,)


def two(a, b):
    return (a, b)


def three(a, b, c=3):
    return (a, b, c)


def five(a, b, c, d, e):
    return (a, b, c, d, e)


def seven(a, b, c, d, e, f, g=7):
    return (a, b, c, d, e, f, g)


calls = [zero, one, two, three, five, seven]
for i in range(2):
    values = list(calls)
    print(values[0](), values[1]("x"), values[2]("x", [i]), values[3](1, 2),
          values[3](1, 2, (i,)), values[4](1, 2, 3, 4, "e"), values[5](*range(6)),
          values[5](1, 2, 3, 4, 5, 6, i))
