# One call site run many times while what it calls changes: functions whose parameters are
# the same names in other orders, keyword-only ones, defaults and **kwargs taking the names
# no parameter has; methods, bound methods and classes; functions made afresh each time;
# defaults that differ between calls; and calls that must fail after many that bound.
def ab(a, b, c=3):
    return ("ab", a, b, c)


def ba(b, a, c=30):
    return ("ba", a, b, c)


def kw_only(a, *, b, c=300):
    return ("kw_only", a, b, c)


def spill(a, **kw):
    return ("spill", a, sorted(kw.items()), list(kw))


def star(*args, a, b, **kw):
    return ("star", args, a, b, kw)


class Point:
    def __init__(self, x, y=0, *, label="p"):
        self.x, self.y, self.label = x, y, label

    def moved(self, dx=0, dy=0):
        return Point(self.x + dx, y=self.y + dy, label=self.label)

    def __repr__(self):
        return "Point(%r, %r, %r)" % (self.x, self.y, self.label)


class Other:
    def moved(self, dy=5, dx=7):
        return ("other", dx, dy)


def fails(thunk):
    try:
        return thunk()
    except TypeError:
        return "TypeError"


def site(fn, i):
    return fn(a=i, b=i + 1)


def site_c(fn, i):
    return fn(i, b=i * 2, c=-i)


for i in range(3):
    for fn in (ab, ba, kw_only, spill, star, ab):
        print(site(fn, i))
    for fn in (ab, ba, kw_only, spill):
        print(fails(lambda: site_c(fn, i)))

# Functions made for one call only, with the same names in other places.
made = []
for i in range(6):
    if i % 2:
        g = lambda b, a: (a, b)
    else:
        g = lambda a, b=0: (a, -b)
    made.append(site(g, i))
print(made)

# Methods, bound methods and classes at one site each.
p = Point(1, label="q")
for o in (p, Other(), p, Other()):
    print(o.moved(dy=2, dx=1), o.moved(dx=3))
bm = p.moved
print([bm(dy=k) for k in range(3)], [bm(dx=k, dy=k) for k in range(3)])
print([Point(x=k, label="n%d" % k) for k in range(3)], [Point(k, y=k, label="m") for k in range(2)])

# The same def run again with other defaults, called at the same sites.
for step in range(4):
    def d(a, b=step, *, c=step * 10):
        return (a, b, c)

    print(site_c(d, step), d(a=step), d(c=step, a=0), fails(lambda: d(b=1)))


# Calls that fail at sites that bound before.
def one(a):
    return a


def two(a, b):
    return (a, b)


def only(*, a, b):
    return (a, b)


for fn in (two, one, only, two, ab, spill):
    print(fails(lambda: site(fn, 1)), fails(lambda: fn(1, a=2)), fails(lambda: fn(b=1)))
print(fails(lambda: only(a=1)), fails(lambda: only(b=2, a=1)), fails(lambda: Point(label="x")))
print(fails(lambda: p.moved(dz=1)), fails(lambda: p.moved(1, dx=1)), p.moved(1, dy=1))
