# Resumes through chains: send() and __next__() as method calls, yield from several levels
# deep, values and exceptions passing both ways, and generators left unfinished.
def inner(n):
    for i in range(n):
        got = yield i
        if got is not None:
            print("inner got", got)
    return "inner-done"


def middle(n):
    r = yield from inner(n)
    print("middle result", r)
    return r + "+middle"


def outer(n):
    r = yield from middle(n)
    print("outer result", r)
    return len(r)


g = outer(3)
print(g.__next__(), g.send("a"), g.send(None))
try:
    g.send("b")
except StopIteration as e:
    print("stop", e.value, e.args)
try:
    g.__next__()
except StopIteration as e:
    print("exhausted", e.args)

# In a for loop, and as a list.
for v in outer(2):
    print("item", v)
print(list(middle(3)))


# An exception from the deepest level is caught two levels up; the chain goes on after it.
def bad():
    yield "bad-1"
    raise ValueError("boom")


def relay():
    return (yield from bad())


def catcher():
    try:
        yield from relay()
    except ValueError as e:
        print("caught", e)
    yield "after"
    return "catcher-done"


c = catcher()
print(c.send(None), c.send(None))
try:
    c.send(None)
except StopIteration as e:
    print("catcher", e.value)


# Sending to a generator that has not started, or one that is running.
d = inner(2)
try:
    d.send(3)
except TypeError as e:
    print("TypeError", e)


def selfish():
    yield me.send(None)


me = selfish()
try:
    me.__next__()
except ValueError as e:
    print("ValueError", e)


# Throw and close reach the delegating frame at its yield from.
def guarded():
    try:
        yield from inner(5)
    finally:
        print("finally runs")


t = guarded()
t.__next__()
try:
    t.throw(KeyError("k"))
except KeyError as e:
    print("thrown", e)
cl = guarded()
cl.send(None)
cl.close()
print("closed")


# Generators dropped while suspended inside a chain, and one dropped by the chain it is in.
def holder(tag):
    got = yield from inner(3)
    print("never", tag, got)


h = holder("h1")
h.__next__()
h = None
pipeline = [holder("p%d" % i) for i in range(3)]
for p in pipeline:
    p.send(None)
pipeline = None


def dropper():
    sub = inner(4)
    sub.__next__()
    yield from sub


dr = dropper()
print(dr.send(None), dr.send("x"))
dr = None
print("dropped")


# Deep chains driven by send().
def deep(k):
    if k == 0:
        x = yield "leaf"
        return x
    r = yield from deep(k - 1)
    return r + 1


dg = deep(200)
print(dg.send(None))
try:
    dg.send(10)
except StopIteration as e:
    print("deep", e.value)
