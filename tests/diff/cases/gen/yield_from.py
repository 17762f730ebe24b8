# yield from a generator evaluates to its return value; values sent pass through.
def inner():
    got = yield 1
    print("inner got", got)
    yield 2
    return 5


def outer():
    result = yield from inner()
    print("result", result)
    yield result * 10


g = outer()
print(next(g))
print(g.send("hello"))
print(next(g))
print(next(g, "end"))
print(list(outer()))


def chain(*iterables):
    for it in iterables:
        yield from it


print(list(chain([1, 2], "ab", range(3))))
