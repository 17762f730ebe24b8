# o.a op= k, o.a = v, if o.a:, and o.a compared with None, a local, a global or a constant,
# with o a local, on the values such statements meet: small and big ints, floats, bools, None,
# strs, instances with __bool__, __eq__ or __iadd__, properties, missing attributes, class
# attributes and instances of several classes through the same statements.


class Box:
    def __init__(self, n):
        self.n = n
        self.flag = n
        self.link = None


class Counted:
    def __init__(self):
        self.n = 0

    @property
    def flag(self):
        print("  flag read")
        return False


class Truthy:
    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return "Truthy(%r)" % self.v

    def __bool__(self):
        print("  Truthy bool", self.v)
        return self.v

    def __eq__(self, other):
        print("  Truthy eq", other)
        return True

    def __iadd__(self, k):
        print("  Truthy iadd", k)
        return Truthy(not self.v)


class Shared:
    n = 100
    flag = "class flag"
    link = None


LIMIT = 3


def step(o):
    try:
        o.n += 1
        o.n -= 3
        o.n *= 2
        o.n //= 3
        return o.n
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def store(o, v):
    try:
        o.link = v
        o.flag = True
        o.flag = None
        o.flag = v
        return o.link, o.flag
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def conditions(o, other):
    out = []
    try:
        if o.flag:
            out.append("flag")
        if not o.flag:
            out.append("not flag")
        if o.link is None:
            out.append("no link")
        if o.link is not None:
            out.append("link")
        if o.n == LIMIT:
            out.append("limit")
        if o.n < other:
            out.append("below")
        if o.n != other:
            out.append("other")
        if o.n > 2:
            out.append("above 2")
        if o.n == 0:
            out.append("zero")
    except Exception as e:
        out.append(type(e).__name__ + ": " + str(e))
    return out


def make(kind, n):
    if kind == "box":
        return Box(n)
    if kind == "counted":
        return Counted()
    o = Shared()
    return o


objects = []
for n in (0, 1, 3, -5, 2**46, 2**47 - 1, 2**62, 2.5, True, "s", Truthy(False)):
    objects.append(Box(n))
objects += [Counted(), Shared(), make("box", 7)]
for o in objects:
    print(type(o).__name__, repr(getattr(o, "n", None))[:40], step(o), conditions(o, 3), conditions(o, "x"))
for o in objects[:3] + objects[-3:]:
    print(store(o, o.n), store(o, Truthy(True)), conditions(o, 0))
s = Shared()
print(step(s), s.n, Shared.n, conditions(s, 200))
del s.n
print(step(s), conditions(s, 1))
b = Box(1)
del b.flag
print(conditions(b, 0))
LIMIT = 4
print(conditions(Box(4), 5))
del LIMIT
print(conditions(Box(4), 5))
