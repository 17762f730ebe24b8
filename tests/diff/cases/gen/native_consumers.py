# Generators driven by builtins and next(): values, stack heights that change between
# yields, handlers kept across yields, errors part way, early stops, and a generator that
# one consumer starts and another finishes.
def count(n):
    i = 0
    while i < n:
        yield i
        i += 1


def heights():
    # Each yield leaves a different number of operands below it.
    a = yield 1
    b = [a, (yield 2), (yield 3)]
    c = str(b) + str((yield len(b)))
    yield c


def guarded(n):
    try:
        for i in range(n):
            try:
                yield i
            except KeyError:
                yield "key"
    finally:
        print("guarded finally", n)


def failing(n):
    for i in range(n):
        if i == 3:
            raise ValueError("at " + str(i))
        yield i


def sums_inside(n):
    # A native consumer inside a generator that a native consumer drives.
    for i in range(n):
        yield sum(count(i))


cases = [
    ("sum", lambda: sum(count(10))),
    ("list", lambda: list(count(5))),
    ("tuple", lambda: tuple(x * x for x in count(4))),
    ("set", lambda: sorted(set(x % 3 for x in count(10)))),
    ("join", lambda: "-".join(str(x) for x in count(6))),
    ("min max", lambda: (min(count(7)), max(count(7)))),
    ("any stops", lambda: any(x > 2 for x in count(1000000))),
    ("all stops", lambda: all(x < 2 for x in count(1000000))),
    ("dict", lambda: dict((x, str(x)) for x in count(3))),
    ("zip", lambda: list(zip(count(3), count(10)))),
    ("enumerate", lambda: list(enumerate(count(3), 1))),
    ("map", lambda: list(map(str, count(4)))),
    ("sorted", lambda: sorted(count(5), reverse=True)),
    ("heights", lambda: list(heights())),
    ("nested", lambda: list(sums_inside(6))),
    ("guarded", lambda: list(guarded(3))),
]
for name, make in cases:
    print(name, make())

for name, make in [("list", lambda: list(failing(10))), ("sum", lambda: sum(failing(10)))]:
    try:
        make()
    except ValueError as e:
        print(name, "raised", e)

# next() and send() on the same generator, with stack heights that change.
h = heights()
print(next(h), h.send("x"), next(h), h.send("y"), h.send("z"))
try:
    next(h)
except StopIteration as e:
    print("stop", e.args)
print(next(h, "default"))

# Started by next(), finished by a for loop and then by list().
g = count(6)
print(next(g), next(g))
for v in g:
    print("loop", v)
    if v == 3:
        break
print("rest", list(g), list(g))

# An exception thrown in at a yield inside a try is caught by the handler saved there.
k = guarded(2)
print(next(k), k.throw(KeyError("k")), next(k))
try:
    next(k)
except StopIteration:
    print("k done")

# A generator that a native consumer has started, left unfinished, then closed.
u = guarded(5)
print(next(u), next(u))
u.close()
print("closed", list(u))

# Yield from chains that native code and send() calls drive, with values going both ways.
def leaf_echo(n):
    for i in range(n):
        got = yield ("leaf", i)
        if got is not None:
            print("leaf got", got)
    return n * 10


def relay(n):
    r = yield from leaf_echo(n)
    r2 = yield from leaf_echo(1)
    return r + r2


def top(n):
    total = yield from relay(n)
    yield ("total", total)


print(list(top(2)))
print(sum(x[1] for x in top(3)))
t = top(2)
print(t.send(None), t.send("a"), t.__next__(), t.send("b"))
try:
    t.send("c")
except StopIteration as e:
    print("top done", e.args)


def step_all(coros):
    # A round-robin driver, as an event loop would run its tasks.
    results = {}
    while coros:
        for c in list(coros):
            try:
                print("step", c.send(None))
            except StopIteration as e:
                results[len(results)] = e.args
                coros.remove(c)
    return results


def task(n):
    yield from leaf_echo(n)
    return (yield from relay(1))


print(step_all([task(1), task(2), relay(2)]))
