# Calls of module functions with keyword-only parameters: keywords in any order (evaluated as
# written), defaults (evaluated once, at the def), a shared mutable default, and the calls
# that do not fit, which raise TypeError when they run.
trace = []


def note(tag, value):
    trace.append(tag)
    return value


scale = 10


def kw(a, b=2, *, step=1, mul=scale):
    return (a + b + step) * mul


def bag(x, *, into=[]):
    into.append(x)
    return len(into)


scale = 99
print(kw(1), kw(1, 5), kw(1, step=3), kw(1, mul=2, step=4), kw(a=1, mul=1), kw(step=2, a=3, b=4))
print(kw(note("a", 1), mul=note("m", 3), step=note("s", 2)), trace)
print(bag(1), bag(2), bag(3, into=[]), bag(4))
for i in range(3):
    print(kw(i, step=i, mul=i + 1), end=" ")
print()


def run(thunk):
    try:
        print(thunk())
    except TypeError as e:
        print("TypeError")


def required(a, *, must):
    return a, must


run(lambda: required(1, must=2))
run(lambda: required(1))
run(lambda: kw(1, 2, 3))
run(lambda: kw(1, nope=3))
run(lambda: kw(1, step=1, **{"mul": 5}))
run(lambda: kw(*[1, 2], step=7))
