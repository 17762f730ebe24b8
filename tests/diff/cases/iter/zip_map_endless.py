# zip() and map() over several iterables end with the shortest one, also when another is an
# endless generator or iterator class: items are taken a round at a time, so the round that
# finds an argument used up has taken one more item from the arguments before it; an error
# raised by a generator on the way passes through.
import itertools


def naturals():
    n = 0
    while True:
        yield n
        n += 1


def limited(n):
    for i in range(n):
        yield i * 10


print(list(zip(itertools.count(), "abc")), dict(zip(itertools.count(1), "xy")))
print(list(zip("ab", naturals(), itertools.repeat(None))), list(zip(naturals(), limited(2))))
print(list(map(lambda a, b: a * b, itertools.count(1), [5, 6, 7])), list(map(pow, naturals(), [2, 2, 2])))
for i, (a, b) in zip(itertools.count(), zip(limited(3), naturals())):
    print(i, a, b)
g = limited(4)
print(list(zip(g, "ab")), list(g))
h = limited(4)
print(list(zip("ab", h)), list(h))


def failing():
    yield 1
    raise ValueError("generator failed")


try:
    list(zip(naturals(), failing()))
except ValueError as e:
    print("ValueError", e)
print(list(zip()), list(zip(limited(0), naturals())), list(zip(limited(3))))
