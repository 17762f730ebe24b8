# A StopIteration that leaves a generator's body is no end of the generator: whoever resumes
# it (a for loop, list(), next(), yield from, send()) sees a RuntimeError caused by it, and the
# generator is finished. One the body catches itself, or a plain return, ends it as usual.
def pairs(xs):
    it = iter(xs)
    while True:
        yield next(it), next(it)


class Done(StopIteration):
    pass


def raises_subclass():
    yield 1
    raise Done("sub")


def catches():
    it = iter([1])
    try:
        while True:
            yield next(it)
    except StopIteration:
        yield "caught"


def outer():
    r = yield from pairs([1, 2, 3])
    print("not reached", r)


def show(label, run):
    try:
        print(label, run())
    except RuntimeError as e:
        c = e.__cause__
        print(label, type(e).__name__, e, type(c).__name__, c.args, e.__suppress_context__)


def loop():
    got = []
    for p in pairs([1, 2, 3, 4, 5]):
        got.append(p)
    return got


show("for", loop)
show("list", lambda: list(pairs([1, 2, 3])))
show("sum", lambda: sum(x for p in [1] for x in raises_subclass()))
g = pairs([1, 2])
print(next(g))
show("next", lambda: next(g))
show("after", lambda: next(g, "finished"))
s = raises_subclass()
print(s.send(None))
show("send2", lambda: s.send(None))
show("yield from", lambda: list(outer()))
show("caught", lambda: list(catches()))
show("comprehension", lambda: [x for x in pairs(range(3))])


def ends():
    yield 1
    return 7


e = ends()
next(e)
try:
    next(e)
except StopIteration as stop:
    print("returned", stop.value)
