# functools.lru_cache answering repeated calls: hits and misses counted for positional and
# keyword calls (a keyword call is a key of its own), several and no arguments, arguments
# that are namedtuples, nested tuples and instances with their own __hash__ and __eq__,
# a wrapper used as a method, a bounded cache renewed by hits, a result that raises, and a
# cache cleared between hits.
import collections
import functools

calls = []


@functools.lru_cache(maxsize=None)
def add(a, b=10):
    calls.append((a, b))
    return a + b


print(add(1, 2), add(1, 2), add(1, b=2), add(1, b=2), add(a=1, b=2), add(1), add(1))
print(add.cache_info(), len(calls))


@functools.cache
def constant():
    calls.append("constant")
    return ["made once"]


first = constant()
print(first is constant(), constant.cache_info())

Point = collections.namedtuple("Point", "x y")


@functools.lru_cache(maxsize=4)
def norm(p, scale):
    calls.append(("norm", p))
    return (p.x * p.x + p.y * p.y) * scale


for i in range(3):
    for p in (Point(1, 2), Point(3, 4), Point(1, 2)):
        norm(p, 1)
print(norm(Point(1, 2), 1), norm((1, 2), 1), norm.cache_info())


@functools.lru_cache(maxsize=None)
def depth(t):
    return 0 if not isinstance(t, tuple) else 1 + max([depth(x) for x in t] or [0])


print(depth(((1, (2,)), "a")), depth(((1, (2,)), "a")), depth.cache_info())


class Key:
    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return self.n % 3

    def __eq__(self, other):
        return isinstance(other, Key) and self.n == other.n


@functools.lru_cache(maxsize=None)
def keyed(k):
    calls.append(("keyed", k.n))
    return k.n * 2


print([keyed(Key(n)) for n in (1, 4, 1, 4, 7)], keyed.cache_info())


class Shape:
    def __init__(self, side):
        self.side = side

    @functools.lru_cache(maxsize=None)
    def area(self, times):
        calls.append(("area", self.side, times))
        return self.side * self.side * times


s = Shape(3)
print(s.area(1), s.area(1), s.area(2), Shape(3).area(1), Shape.area.cache_info())


@functools.lru_cache(maxsize=2)
def bounded(x):
    calls.append(("bounded", x))
    return x


for x in (1, 2, 1, 3, 1, 2, 1):
    bounded(x)
print(bounded.cache_info(), [c for c in calls if c[0] == "bounded"])


@functools.lru_cache(maxsize=None)
def fails(x):
    calls.append(("fails", x))
    raise ValueError(x)


for _ in range(2):
    try:
        fails(5)
    except ValueError as e:
        print("ValueError", e, fails.cache_info())

texts = [str(i % 4) for i in range(12)]


@functools.lru_cache(maxsize=None)
def shout(t):
    return t + "!"


print([shout(t) for t in texts], shout.cache_info())
shout.cache_clear()
print(shout("0"), shout("0"), shout.cache_info())
try:
    shout(["0"])
except TypeError:
    print("TypeError", shout.cache_info())
