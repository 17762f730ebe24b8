# functools.lru_cache: the least recently used entry goes first (a hit renews an entry), the
# counts of hits and misses, maxsize 0 and None, typed keys, keyword arguments, recursion,
# a cache cleared by the call it is filling, and unhashable arguments.
import functools

calls = []


@functools.lru_cache(maxsize=3)
def square(x):
    calls.append(x)
    return x * x


for x in (1, 2, 3, 1, 4, 2, 1, 5, 3, 3):
    square(x)
print(calls, square.cache_info())


@functools.lru_cache(maxsize=None)
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


print(fib(80), fib.cache_info())


@functools.lru_cache(maxsize=0)
def never(x):
    calls.append(("never", x))
    return x


print(never(1), never(1), never.cache_info())


@functools.lru_cache(typed=True)
def kind(x, *, scale=1):
    calls.append(("kind", x, scale))
    return type(x).__name__ * scale


print(kind(1), kind(1.0), kind(1), kind(1, scale=2), kind(1, scale=2), kind.cache_info().misses)


@functools.lru_cache(maxsize=2)
def clearing(x):
    if x == 0:
        clearing.cache_clear()
    return x + 1


print([clearing(x) for x in (1, 2, 0, 1, 3, 1)], clearing.cache_info())
try:
    square([1])
except TypeError:
    print("TypeError", square.cache_info())
square.cache_clear()
print(square.cache_info(), square(2), square.cache_info(), square.__wrapped__(3), square.__name__)


@functools.cache
def word(s):
    return s.upper()


print(word("泵"), word("泵"), word.cache_info())
