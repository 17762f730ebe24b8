# A class whose __slots__ (with those of all its ancestors) names its attributes: its instances
# take only those, by every way of storing one, while a subclass without __slots__, or a
# "__dict__" slot, leaves them open. An unset slot reads as a missing attribute.
def attempt(label, store):
    try:
        store()
        print(label, "stored")
    except AttributeError as e:
        print(label, "AttributeError", e)


class Point:
    __slots__ = ("x", "y")

    def __init__(self, x, y):
        self.x = x
        self.y = y


class Point3(Point):
    __slots__ = ["z"]


class Open(Point):
    pass


class WithDict:
    __slots__ = ("a", "__dict__")


class One:
    __slots__ = "v"

    def __init__(self):
        self.v = 1


class Hooked:
    __slots__ = ("a",)

    def __setattr__(self, name, value):
        print("hook", name)
        super().__setattr__(name, value)


class Prop:
    __slots__ = ("_v",)

    @property
    def v(self):
        return self._v

    @v.setter
    def v(self, value):
        self._v = value * 2


class Careless:
    __slots__ = ("a",)

    def __init__(self):
        self.a = 1
        self.b = 2


class Err(Exception):
    __slots__ = ()


def store_z(target, value):
    target.z = value


p = Point(1, 2)
for i in range(3):  # the same store again and again
    attempt("point.z", lambda: store_z(p, i))
print(p.x, p.y)
p.x = 10
print(p.x)
attempt("setattr", lambda: setattr(p, "w", 1))
attempt("object.__setattr__", lambda: object.__setattr__(p, "w", 1))
attempt("slot via setattr", lambda: setattr(p, "y", 5))
print(p.y)

q = Point3(1, 2)
q.z = 3
print(q.x, q.y, q.z)
attempt("point3.w", lambda: setattr(q, "w", 1))

o = Open(1, 2)
o.w = 4
print(o.w)

d = WithDict()
d.anything = 1
print(d.anything)

one = One()
print(one.v)
attempt("one.w", lambda: setattr(one, "w", 1))

h = Hooked()
attempt("hooked.a", lambda: setattr(h, "a", 1))
attempt("hooked.b", lambda: setattr(h, "b", 1))

pr = Prop()
pr.v = 4
print(pr.v)
attempt("prop.other", lambda: setattr(pr, "other", 1))

for _ in range(2):
    attempt("careless", lambda: Careless())

e = Err("x")
e.note = 1
print(e.note)

fresh = Point3.__new__(Point3)
try:
    print(fresh.z)
except AttributeError as err:
    print("unset", err)
fresh.z = 9
del fresh.z
try:
    print(fresh.z)
except AttributeError as err:
    print("deleted", err)
