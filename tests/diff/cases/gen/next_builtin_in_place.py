# next(g) of generators resumed in place: values, the end as StopIteration with the return
# value, a generator held only by the call, close() after next(), next() through another name, a running generator,
# exceptions through frames, handlers kept across yields, and the frame limit.
def counter(n):
    i = 0
    while i < n:
        yield i
        i += 1
    return "done %d" % n


g = counter(3)
print(next(g), next(g), next(g))
for _ in range(2):
    try:
        next(g)
    except StopIteration as e:
        print("stop", repr(e.value), e.args)


def closing(tag):
    try:
        yield tag
        yield "never"
    finally:
        print("finally", tag)


# The call holds the only reference: the generator goes once its value is out.
print("value", next(counter(7)))
kept = closing("kept")
print("value", next(kept))
kept.close()
print("after close", next(kept, "none left"))

# The builtin under another name, in a local and in a container.
nx = next
h = counter(2)
print(nx(h), [next][0](h))
try:
    nx(h)
except StopIteration as e:
    print("renamed stop", e.value)


def selfish():
    yield next(me)


me = selfish()
try:
    next(me)
except ValueError as e:
    print("ValueError", e)


def failing(x):
    yield 1
    yield 10 // x


def outer(x):
    f = failing(x)
    total = next(f)
    try:
        total += next(f)
    except ZeroDivisionError as e:
        print("outer caught", type(e).__name__)
        total = -1
    return total


print(outer(5), outer(0))


def guarded():
    # The try stays open across the yields; next() resumes inside it.
    try:
        yield 1
        yield 2
        raise KeyError("k")
    except KeyError as e:
        yield "handled %r" % e
    yield "end"


gd = guarded()
print([next(gd) for _ in range(4)], next(gd, "default"))


def sender():
    got = yield "start"
    while True:
        got = yield "got %r" % (got,)


s = sender()
print(next(s), s.send(1), next(s), s.send([2]), s.__next__())
try:
    s.send("x", "y")
except TypeError:
    print("send arity TypeError")
s.close()
print(next(s, "closed"))

# A new generator sent a value it cannot take.
try:
    counter(1).send(5)
except TypeError as e:
    print("TypeError", e)


def nested(depth):
    if depth == 0:
        yield "bottom"
        return
    yield next(nested(depth - 1))


print(next(nested(300)))
try:
    next(nested(5000))
except RecursionError:
    print("RecursionError")
# The machine goes on after the limit.
print(next(nested(50)), next(counter(4)))
