# next() of generators: the value a return leaves in StopIteration, errors raised inside,
# next() with a default, and chains of generators that each call next() on the one below.
def returns(v):
    got = yield "first"
    print("got", got)
    return v


for v in (5, None, (1, 2)):
    g = returns(v)
    print(next(g))
    try:
        next(g)
    except StopIteration as e:
        print("stop", e.value, e.args)
    try:
        next(g)
    except StopIteration as e:
        print("again", e.value, e.args)
    print(next(g, "default"))


def raises():
    yield 1
    try:
        raise KeyError("inside")
    finally:
        print("raises finally")


r = raises()
print(next(r))
try:
    next(r)
except KeyError as e:
    print("caught", repr(e))
print(next(r, "after"))


def chain(depth):
    # Each level takes its items by next() from the level below.
    if depth == 0:
        yield from range(3)
        return "bottom"
    below = chain(depth - 1)
    while True:
        try:
            item = next(below)
        except StopIteration as e:
            return (e.value, depth)
        yield item + 1


for depth in (1, 5, 200):
    c = chain(depth)
    items = [next(c), next(c), next(c)]
    try:
        next(c)
    except StopIteration as e:
        print(depth, items, e.value)


# next() inside a try of the caller, a throw() and a close() after next().
def worker():
    try:
        while True:
            try:
                x = yield
                print("worker got", x)
            except ValueError as e:
                print("worker handled", e)
                yield "handled"
    finally:
        print("worker closed")


w = worker()
next(w)
w.send(1)
print(w.throw(ValueError("v")))
next(w)
w.close()
print(next(w, "closed"))


# A generator object held in a container and in a local, resumed both ways.
gens = [returns(i) for i in range(3)]
print([next(x) for x in gens])
for x in gens:
    try:
        x.send("s")
    except StopIteration as e:
        print("sent", e.value)
