# Attribute reads, stores and method calls from one set of instructions, run again and again
# on instances of changing classes: every run must see the change made before it.


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def norm(self, scale=1):
        return (self.x + self.y) * scale


class Shifted(Point):
    pass


class Other:
    def __init__(self):
        self.y = "other.y"
        self.x = "other.x"

    def norm(self, scale=1):
        return "other.norm"


def read(p):
    return (p.x, p.y)


def store(p, v):
    p.x = v
    p.z = v
    return (p.x, p.z)


def call(p):
    return p.norm()


def warm(fn, *args):
    for _ in range(6):
        fn(*args)


def show(label, fn, *args):
    try:
        print(label, fn(*args))
    except Exception as e:
        print(label, type(e).__name__)


# Reads: the instance's own dict changing under the cached position.
p = Point(1, 2)
warm(read, p)
del p.x
show("read after del", read, p)
p.x = 10
show("read after re-add (new position)", read, p)
setattr(p, "y", 20)
show("read after setattr()", read, p)
delattr(p, "x")
show("read after delattr()", read, p)

# Reads: the class changing after instances exist.
q = Point(3, 4)
warm(read, q)
Point.x = property(lambda self: "property x")
show("read after class property", read, q)
del Point.x
show("read after property deleted", read, q)


def getattr_hook(self, name):
    return "hooked " + name


q2 = Point(5, 6)
warm(read, q2)
del q2.y
Point.__getattr__ = getattr_hook
show("read after __getattr__ added", read, q2)
del Point.__getattr__


def getattribute_hook(self, name):
    return "always " + name


q3 = Point(7, 8)
warm(read, q3)
Shifted.__getattribute__ = getattribute_hook
show("read of base instance, subclass hook", read, q3)
show("read of subclass instance with hook", read, Shifted(1, 1))
del Shifted.__getattribute__
show("read after hook deleted", read, Shifted(2, 2))

# Reads: __class__ assigned, and one site alternating between classes.
r = Point(1, 1)
warm(read, r)
r.__class__ = Shifted
show("read after __class__", read, r)
mixed = [Point(1, 2), Other(), Shifted(3, 4), Other()]
print("alternating reads", [read(o) for o in mixed * 3][:4])

# Stores: a hook or a property arriving after the site is warm.
s = Point(0, 0)
warm(store, s, 1)


def setattr_hook(self, name, value):
    object.__setattr__(self, name, ("set", value))


Point.__setattr__ = setattr_hook
show("store after __setattr__ added", store, s, 2)
del Point.__setattr__
show("store after __setattr__ deleted", store, s, 3)
s2 = Point(0, 0)
warm(store, s2, 1)
del s2.z
Point.z = property(lambda self: "prop z", lambda self, v: None)
show("store after property with setter", store, s2, 4)
del Point.z
Point.z = property(lambda self: "prop z")
show("store after read-only property", store, Point(0, 0), 5)
del Point.z
show("store after property gone", store, Point(0, 0), 6)


class Slotted:
    __slots__ = ("x", "z")

    def __init__(self):
        self.x = 0


sl = Slotted()
warm(store, sl, 1)
show("slotted store", store, sl, 7)

# Method calls: the method replaced on the class, on a base, shadowed by the instance, its
# defaults changed, and the receiver's class changed.
c = Shifted(1, 2)
warm(call, c)
Point.norm = lambda self, scale=2: "replaced on base"
show("call after base replaced", call, c)
Shifted.norm = lambda self: "defined on subclass"
show("call after subclass defined", call, c)
del Shifted.norm
del Point.norm


def norm(self, scale=1):
    return (self.x + self.y) * scale


Point.norm = norm
warm(call, c)
show("call after method restored", call, c)
c.norm = lambda: "instance's own"
show("call after instance shadows", call, c)
del c.norm
c.__class__ = Other
show("call after __class__", call, c)
print("alternating calls", [call(o) for o in mixed * 2])

# __class__ assigned to a class with a property named like an attribute the instance holds:
# the property answers reads, getattr, stores and setattr from then on.


class Plain:
    pass


class Guarded:
    @property
    def x(self):
        return "guarded x"

    @x.setter
    def x(self, v):
        print("guarded setter", v)


g = Plain()
g.x = 1
g.y = 2
warm(read, g)
show("read before __class__", read, g)
g.__class__ = Guarded
show("read after __class__ to a property", read, g)
print("getattr after __class__", getattr(g, "x"))
g.x = 3
setattr(g, "x", 4)
show("store after __class__ to a property", store, g, 5)
