# Keyword call sites and positional calls of star functions run many times while the callee's
# defaults change in place (__defaults__, __kwdefaults__, in the same number and in another),
# while **kwargs takes extras in the call's order, and while calls that must fail (a missing
# parameter, a name no parameter has, a name given twice) come after many that bound.
def err(thunk):
    # Binding errors other than a missing keyword-only argument have texts of their own here.
    try:
        return thunk()
    except TypeError as e:
        return str(e) if "keyword-only argument:" in str(e) else "TypeError"


def make():
    # Made inside a function: a top-level def keeps the defaults its statement evaluated.
    def f(a, b=1, *, c=2):
        return (a, b, c)

    return f


f = make()


def site(i):
    return f(i, c=i * 10)


def site_b(i):
    return f(a=i, b=-i)


out = []
for i in range(4):
    out.append((site(i), site_b(i)))
f.__defaults__ = (100,)
out.append((site(5), site_b(5)))
f.__kwdefaults__ = {"c": 7}
out.append((site(6), site_b(6), f(6, b=0)))
f.__defaults__ = None
out.append((err(lambda: site(7)), site_b(7)))
f.__kwdefaults__ = None
out.append((err(lambda: site_b(8)), err(lambda: f(8, 9))))
f.__defaults__ = (1, 2)
f.__kwdefaults__ = {"c": 3}
out.append((site(9), site_b(9), f()))
print(out)


class Log:
    def __init__(self):
        self.lines = []

    def emit(self, msg, *args, **kwargs):
        self.lines.append((msg % args, sorted(kwargs.items()), list(kwargs)))
        return len(self.lines)

    def level(self, msg, *, level, tag="t", **extra):
        return (msg, level, tag, list(extra))


log = Log()
for i in range(5):
    log.emit("n=%d", i)
    log.emit("n=%d m=%d", i, -i, z=1, a=2)
    log.emit("x", y=i)
print(log.lines)
for i in range(3):
    print(log.level("m", level=i), log.level("m", tag="u", level=i, q=1, b=2))
    print(err(lambda: log.level("m")), err(lambda: log.level("m", tag="u")))
    print(err(lambda: log.level("m", level=1, msg="again")), err(lambda: log.level(level=1)))
    print(err(lambda: log.emit()), err(lambda: log.emit("x", msg="y")))


# One site meeting functions with the same names in other places and other defaults.
def g1(x, y=5):
    return ("g1", x, y)


def g2(y, x=6):
    return ("g2", x, y)


def g3(*, x, y=7, **rest):
    return ("g3", x, y, rest)


def g4(x, *rest, y=8):
    return ("g4", x, y, rest)


def at(fn, i):
    return fn(x=i)


for i in range(3):
    print([err(lambda: at(fn, i)) for fn in (g1, g2, g3, g4, g1)])
    print([err(lambda: fn(i, i, y=i)) for fn in (g1, g4, g2, g3)])
    print([err(lambda: fn(x=i, z=i)) for fn in (g3, g1, g3)])


def pos(a, b, /, c=3):
    return (a, b, c)


for i in range(3):
    print(pos(i, 2), pos(i, 2, c=i), err(lambda: pos(i, b=2)), err(lambda: pos(a=1, b=2)))
