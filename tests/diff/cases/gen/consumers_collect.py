# Generators that builtins run for all their items: the value of each yield is None, yields
# inside expressions keep the operands below them, yield from hands on the items of
# generators and of other iterables, handlers and finally blocks hold across the items, a
# raise part way ends the consumer with the items so far gone, and a generator started by
# next() or already finished gives what is left.
log = []


def noisy(n):
    for i in range(n):
        log.append(i)
        got = yield i
        log.append(got)


def operands(n):
    # Each yield stands inside an expression with operands below it.
    for i in range(n):
        yield [i, (yield -i), str((yield i * 10))]


def sub(n):
    for i in range(n):
        yield "s%d" % i
    return "ret%d" % n


def delegating():
    r = yield from sub(2)
    yield r
    yield from [1, 2]
    yield from iter((3,))
    yield from operands(1)
    return "unused"


def handled(n):
    try:
        for i in range(n):
            try:
                if i == 1:
                    raise KeyError(i)
                yield i
            except KeyError as e:
                yield "caught %s" % e
    finally:
        log.append("finally %d" % n)


def failing(at, kind=ValueError):
    for i in range(10):
        if i == at:
            log.append("raise at %d" % i)
            raise kind("at %d" % i)
        yield i


def texts(source):
    for x in source:
        yield str(x)


def nested(n):
    # Consumers inside a generator that a consumer runs.
    for i in range(n):
        yield sum(noisy(i)), list(sub(i)), "".join(s for s in sub(i))


print(list(noisy(3)), log)
log.clear()
print(list(operands(2)))
print(list(delegating()), tuple(delegating()))
print(list(handled(3)), log)
log.clear()
print(list(nested(3)), len(log))
log.clear()
print(sum(noisy(5)), min(noisy(3)), max(noisy(3)), sorted(noisy(3), reverse=True))
print(any(noisy(3)), all(noisy(1)), any(x > 5 for x in noisy(0)), all(failing(99)))
print("-".join(str(x) for x in noisy(4)), "+".join(sub(3)))
print(dict(enumerate(sub(2))), set(noisy(3)), list(zip(noisy(2), sub(5))))
log.clear()

for name, consume in [("list", list), ("sum", sum), ("tuple", tuple), ("sorted", sorted),
                      ("max", max), ("join", "".join), ("set", set)]:
    g = failing(2) if name != "join" else texts(failing(2))
    try:
        print(name, consume(g))
    except ValueError as e:
        print(name, "raised", e, log)
    log.clear()
    print(name, "after", list(g), next(g, "done"))

# A raise of StopIteration's kin and of a handler's own error inside the collected frame.
for kind in (KeyError, RuntimeError, ZeroDivisionError):
    try:
        list(failing(1, kind))
    except Exception as e:
        print(type(e).__name__, e)
log.clear()

# Started by next(), collected, then exhausted twice.
g = noisy(5)
print(next(g), g.send("sent"), list(g), list(g), sum(g), log)
log.clear()
h = handled(4)
print(next(h), list(h), list(h), log)
log.clear()

# A return value never leaks into the next consumer.
s = sub(2)
print(list(s), next(s, "default"), list(sub(0)))
try:
    next(s)
except StopIteration as e:
    print("stop", e.args)

# send, throw and close on a generator that a consumer finished, and on one it never ran.
done = noisy(2)
list(done)
print(done.send(None) if False else "skip", done.close())
for call in (lambda: done.send(None), lambda: next(done), lambda: done.throw(KeyError("t"))):
    try:
        print(call())
    except (StopIteration, KeyError) as e:
        print("after list:", type(e).__name__, e.args)
u = handled(3)
print(next(u), u.throw(KeyError("k")))
print(list(u), log)
log.clear()


# A generator that asks a consumer for its own items while it runs.
def itself():
    yield 1
    yield list(me)


me = itself()
try:
    list(me)
except ValueError as e:
    print("ValueError", e)
print(list(me))


# Consumers nested deeply through generators.
def tower(n):
    if n == 0:
        yield 0
        return
    yield sum(tower(n - 1)) + 1


print(list(tower(200)))
