# Classes with both __new__ and __init__: both see the same arguments, __init__ runs only on
# an instance of the class, its result must be None, errors of either reach the caller, and
# the calls nest, recurse and survive the classes changing between calls.
log = []


class Point:
    def __new__(cls, x, y=0, *rest):
        log.append(("new", cls.__name__, x, y, rest))
        return super().__new__(cls)

    def __init__(self, x, y=0, *rest):
        log.append(("init", type(self).__name__, x, y, rest))
        self.x = x
        self.y = y


p = Point(1, 2)
q = Point(3)
r = Point(4, 5, 6, 7)
print(p.x, p.y, q.x, q.y, r.x, r.y, log)
log.clear()


class Point3(Point):
    def __init__(self, x, y=0, z=9):
        super().__init__(x, y)
        self.z = z


print([(o.x, o.y, o.z) for o in (Point3(1), Point3(1, 2), Point3(1, 2, 3))], log)
log.clear()


# What __new__ gives decides: an instance of a subclass is initialised, anything else is
# returned untouched.
class Shape:
    made = 0

    def __new__(cls, kind, *args):
        Shape.made += 1
        if kind == "int":
            return 7
        if kind == "square":
            return object.__new__(Square)
        if kind == "none":
            return None
        return object.__new__(cls)

    def __init__(self, kind, *args):
        self.kind = kind
        self.args = args


class Square(Shape):
    square = True


s = Shape("square", 1, 2)
print(Shape("int"), Shape("none"), type(s).__name__, s.kind, s.args, s.square)
print(type(Square("x")).__name__, Square("x").kind, Shape.made)


# Arguments are shared, not copied: __new__ and __init__ see the same objects.
class Holder:
    def __new__(cls, items, tag=None):
        items.append("new")
        return object.__new__(cls)

    def __init__(self, items, tag=None):
        items.append("init")
        self.items = items
        self.tag = tag


box = []
h = Holder(box, tag={"k": 1})
print(h.items is box, box, h.tag)


# __init__ returning something other than None, and errors in either method.
class Strict:
    def __new__(cls, v):
        if v == "new":
            raise KeyError("from new")
        return object.__new__(cls)

    def __init__(self, v):
        if v == "init":
            raise ValueError("from init")
        if v == "value":
            return 5


for v in ("ok", "new", "init", "value"):
    try:
        print(type(Strict(v)).__name__)
    except (KeyError, ValueError) as e:
        print(type(e).__name__, e)
    except TypeError:
        print("TypeError from", v)
try:
    Strict()
except TypeError as e:
    print("TypeError")
try:
    Strict(1, 2)
except TypeError as e:
    print("TypeError")


def guarded(v):
    try:
        return Strict(v)
    except ValueError:
        return "caught"
    finally:
        log.append("finally " + v)


print(guarded("init"), type(guarded("ok")).__name__, log)
log.clear()


# Construction inside construction, and recursion through the class call.
class Node:
    def __new__(cls, depth, label="n"):
        return object.__new__(cls)

    def __init__(self, depth, label="n"):
        self.label = label + str(depth)
        self.kids = [Node(depth - 1, label) for _ in range(2)] if depth else []


def walk(n):
    return [n.label] + [x for k in n.kids for x in walk(k)]


print(walk(Node(3, "t")))


# Eight arguments and more, keywords: every shape of call gives the same objects.
class Wide:
    def __new__(cls, *args, **kw):
        return object.__new__(cls)

    def __init__(self, *args, **kw):
        self.args = args
        self.kw = sorted(kw.items())


print(Wide(1, 2, 3, 4, 5, 6, 7, 8).args, Wide(*range(12)).args, Wide(1, b=2).kw, Wide().args)


# An __init__ whose arguments the general binding takes, after a plain __new__.
class Spread:
    def __new__(cls, a, b=2):
        return object.__new__(cls)

    def __init__(self, *args, **kw):
        self.args = args


print(Spread(1).args, Spread(1, 3).args)


# Classes changed between calls.
class Changing:
    def __new__(cls, v):
        o = object.__new__(cls)
        o.seen = ["new"]
        return o

    def __init__(self, v):
        self.seen.append("init")


def build():
    return Changing(1).seen


print(build(), build())


def other_init(self, v):
    self.seen.append("other init " + str(v))


Changing.__init__ = other_init
print(build())
del Changing.__init__
print(build())
Changing.__init__ = lambda self, v: self.seen.append("lambda")
print(build())
Changing.__new__ = lambda cls, v: ("plain", v)
print(build.__name__, Changing(3))


# Many constructions in a loop, each initialised once.
class Counted:
    made = 0

    def __new__(cls, v):
        Counted.made += 1
        return object.__new__(cls)

    def __init__(self, v):
        self.v = v


total = 0
for i in range(2000):
    total += Counted(i).v
print(total, Counted.made)
