# Calls with *seq and **map, run many times from one place: each callee kind (functions with
# plain, default, keyword-only and **kwargs parameters, bound methods, classes, closures and
# builtins) gets the sequence's items and the map's keywords as a written-out call would give
# them; the callee's **kwargs is a dict of its own; then calls that do not fit.
def plain(a, b, c):
    return a * 100 + b * 10 + c


def some(a, b=2, *rest, k=0, **kw):
    return a, b, rest, k, sorted(kw.items())


def only(**kw):
    kw["added"] = 1
    return len(kw)


class P:
    def __init__(self, x, y=0, **extra):
        self.v = x + y + len(extra)

    def m(self, q, *, r=1):
        return q * r


def scaled(f):
    def inner(*xs, **kw):
        return f(*xs, **kw) * 2
    return inner


p = P(1)
bm = p.m
twice = scaled(plain)
d = {"a": 1, "b": 2, "c": 3}
e = {"k": 9, "z": 8}
total = 0
for i in range(200):
    total += plain(**d) + plain(*(i, 1), **{"c": 2}) + plain(*[1, 2, 3])
    a, b, rest, k, kw = some(*range(i % 4 + 1), **e)
    total += a + b + len(rest) + k + len(kw)
    total += only(**d) + only() + only(**{}) + P(*[i], **{"y": 1}).v + P(**{"x": 2, "w": 3}).v
    total += bm(*(i,), **{"r": 2}) + bm(**{"q": 1}) + twice(*(1, 2), **{"c": i % 10})
    total += len(dict(**d, q=i)) + max(*[i, 5, 3], **{"key": lambda v: -v})
print(total)
print(d, e, some(*(), **{"a": 0}), some(*[1, 2, 3, 4], **{"k": 5, "u": 6, "t": 7}))
print(only(**d), d, list(dict(**e)), plain(*(x for x in (4, 5, 6))), sorted(*[[3, 1, 2]], **{"reverse": True}))


def run(thunk):
    try:
        print(thunk())
    except TypeError:
        print("TypeError")


bad = {1: 2}
for i in range(3):
    run(lambda: plain(**{"a": 1, "b": 2}))
    run(lambda: plain(*(1,), **{"a": 1, "b": 2, "c": 3}))
    run(lambda: plain(**{"a": 1, "b": 2, "c": 3, "x": 4}))
    run(lambda: plain(*(1, 2, 3, 4)))
    run(lambda: plain(**bad))
    run(lambda: plain(*5))
    run(lambda: only(*(1,)))
    run(lambda: bm(**{"r": 3}))
    run(lambda: P(**{"y": 1}))
    run(lambda: len(*[[1, 2]], **{"x": 1}))
