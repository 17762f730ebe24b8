# functools: reduce, partial, wraps, lru_cache, cached_property, total_ordering, cmp_to_key, singledispatch.
import functools
from functools import reduce, partial, wraps, lru_cache, cached_property, total_ordering, cmp_to_key, singledispatch

print(reduce(lambda a, b: a * b, [1, 2, 3, 4]), reduce(lambda a, b: a + b, [], 10))
try:
    reduce(lambda a, b: a, [])
except TypeError as e:
    print(e)


def scale(value, factor, offset=0):
    return value * factor + offset


double = partial(scale, factor=2)
print(double(5), double(5, offset=1), partial(double, offset=3)(1))


def logged(f):
    @wraps(f)
    def inner(*args):
        return f(*args)
    return inner


@logged
def area(w, h):
    "Area of a panel."
    return w * h


print(area(2, 3))

calls = []


@lru_cache(maxsize=2)
def slow(n):
    calls.append(n)
    return n * n


for n in (1, 2, 1, 3, 1, 2):
    slow(n)
print(calls, slow.cache_info())


@lru_cache
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


print(fib(40))


class Sensor:
    def __init__(self, raw):
        self.raw = raw
        self.reads = 0

    @cached_property
    def value(self):
        self.reads += 1
        return self.raw * 10


s = Sensor(4)
print(s.value, s.value, s.reads)


@total_ordering
class Version:
    def __init__(self, n):
        self.n = n

    def __eq__(self, other):
        return self.n == other.n

    def __lt__(self, other):
        return self.n < other.n


print(Version(1) <= Version(2), Version(3) > Version(2), Version(2) >= Version(2))
print(sorted([3, 1, 2], key=cmp_to_key(lambda a, b: b - a)))


@singledispatch
def show(x):
    return "thing"


@show.register(int)
def _(x):
    return "int " + str(x)


@show.register(str)
def _(x):
    return "str " + x


print(show(1), show("a"), show(2.5))
