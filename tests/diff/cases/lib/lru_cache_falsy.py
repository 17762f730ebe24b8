# A cached None, 0, empty or False result is a hit like any other, in bounded and unbounded
# caches; an unhashable argument is still refused.
import functools

calls = []


@functools.lru_cache(maxsize=None)
def nothing(x):
    calls.append(x)
    return [None, 0, "", (), False][x % 5]


@functools.lru_cache(maxsize=2)
def bounded(x):
    calls.append(("b", x))
    return None if x % 2 else 0


for x in (0, 1, 2, 3, 4, 0, 1, 2, 3, 4):
    nothing(x)
for x in (1, 2, 1, 2, 3, 1):
    bounded(x)
print(calls)
print(nothing.cache_info(), bounded.cache_info())
try:
    nothing([1])
except TypeError:
    print("TypeError", nothing.cache_info())
