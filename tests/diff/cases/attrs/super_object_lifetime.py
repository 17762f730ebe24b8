# What a super() call's object holds and how long: kept in a variable or a list while its
# methods run, the last reference to its class, called from class methods, nested functions and
# with explicit arguments, and the instance outliving every frame that reached it through it.
import gc


class Base:
    def __init__(self, tag):
        self.tag = tag

    def step(self, x):
        return (self.tag, x)

    @classmethod
    def make(cls, tag):
        return cls(tag)

    def who(self):
        return "Base"


class Child(Base):
    def step(self, x):
        kept = super()
        first = kept.step(x)
        second = kept.step(x + 1)
        return first, second

    def many(self, n):
        held = []
        for _ in range(3):
            held.append(super())
        return [s.step(i) for i, s in enumerate(held)] + [super().step(n)]

    @classmethod
    def make(cls, tag):
        made = super().make(tag + "!")
        return made, type(made).__name__

    def nested(self):
        def inner(obj):
            return super(Child, obj).who()
        return inner(self) + "/" + super(Child, self).who()

    def who(self):
        return "Child>" + super().who()


c = Child("c")
print(c.step(1))
print(c.many(5))
print(Child.make("m")[1], Child.make("m")[0].tag)
print(c.nested(), c.who())


# The class the defining name referred to is gone by the time the method calls super(): the
# super object the call makes holds the only reference the program can still reach it by.
def make_lonely():
    class Lonely(Base):
        def step(self, x):
            return ("lonely",) + super().step(x)
    return Lonely("l")


lonely = make_lonely()
print(lonely.step(3))
print(lonely.step(4))
gc.collect()
print(lonely.step(5), type(lonely).__name__)


# A method replaced on the parent between two calls through the same super() site.
class P:
    def f(self, x):
        return x + 1


class Q(P):
    def f(self, x):
        return super().f(x) * 10


q = Q()
print(q.f(1))
P.f = lambda self, x: x - 1
print(q.f(1))
del P.f
try:
    q.f(1)
except AttributeError as e:
    print("AttributeError", e)


# An instance reached only through super() objects that die at each call.
def temporaries(n):
    total = 0
    for i in range(n):
        total += Child(str(i)).step(i)[1][1]
    return total


print(temporaries(200))
gc.collect()
print(len([o for o in (c, lonely, q) if o is not None]))


# Constant, None and local arguments through super(), with the parent's defaults filling the
# rest, from a method whose class the instance's class inherits it in.
class Point:
    def __init__(self, x, y=0, label=None, scale=1.0):
        self.where = (x, y, label, scale)


class Named(Point):
    def __init__(self, x, label):
        super().__init__(x, None, label)


class Origin(Named):
    def __init__(self):
        super().__init__(0, "原点")


class Scaled(Point):
    def __init__(self, x):
        super(Scaled, self).__init__(x, 2, "s", 0.5)


for made in (Named(1, "a"), Origin(), Scaled(7), Named(2, None)):
    print(type(made).__name__, made.where)


# Classes made in a function reach their own name through a closure cell; small int constants
# among the arguments, and a cell rebound to another class between calls.
def family(offset):
    class A:
        def f(self, x, y=0):
            return x + y + offset

    class B(A):
        def f(self, x):
            return super().f(x, 5) + super().f(-1) + super(B, self).f(x, -7)

    class C(B):
        def f(self, x):
            return super().f(x) * 2

    return B, C


B1, C1 = family(1)
B2, C2 = family(100)
print(B1().f(1), C1().f(2), B2().f(3), C2().f(4))
print([C1().f(i) for i in range(5)])


# Arguments that are expressions: the super object is made, called once and dropped at the
# call; the instance it held lives on in the frames and after them.
class Store:
    def add(self, v, w=1):
        self.t.append(v * w)
        return len(self.t)


class Acc(Store):
    def __init__(self):
        self.t = []

    def add(self, v, w=1):
        return super().add(v + len(self.t), w=w * 2) + super().add(-v) + super().add(self.t[0])


acc = Acc()
print([acc.add(i) for i in range(4)], acc.t)
print(sum(Acc().add(i, i) for i in range(10)))
