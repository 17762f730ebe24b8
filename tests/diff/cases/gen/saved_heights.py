# Yields at different stack heights: inside calls, displays and nested expressions, so that a
# generator's saved frame grows and shrinks between one suspension and the next; many locals
# and handlers live across the yields, driven by for loops, next() and send().
def pair(a, b):
    return (a, b)


def heights(n):
    a, b, c, d, e, f, g = 1, 2, 3, 4, 5, 6, 7
    for i in range(n):
        x = yield i
        y = pair(i, (yield [a, b, (yield c + d), e]))
        z = [f, g, pair(x, y), (yield {"k": (yield (a, b, c, d, e, f, g, i))})]
        try:
            w = 1 + ((yield z) or 0)
        except ZeroDivisionError as err:
            w = str(err)
        a, g = g, a
        yield ("w", w, x, y)


print([v for v in heights(2)])
print(sum(1 for _ in heights(3)))

g = heights(2)
print(next(g))
for k in range(12):
    try:
        print(k, g.send(k * 10))
    except StopIteration:
        print("done at", k)
        break

g = heights(1)
print(next(g), next(g), next(g), next(g), next(g), next(g))
print(g.throw(ZeroDivisionError("thrown in")))
print(list(g))


def outer():
    total = 0
    for part in ([1, 2], [3]):
        total += yield from inner(part, total)
    yield ("total", total)


def inner(part, base):
    got = []
    for p in part:
        got.append((yield (base, p, [p * (yield p), (yield p + 1)])))
    return len(got)


o = outer()
print(next(o))
try:
    while True:
        print(o.send(7))
except StopIteration:
    print("outer done")
