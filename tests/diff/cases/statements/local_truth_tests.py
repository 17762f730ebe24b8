# if x: and while x: of a local name over every kind of value: builtin values answer by
# themselves, objects through __bool__ or __len__ (which run once per test, and may raise),
# and classes, functions and exceptions are true.
class WithBool:
    def __init__(self, answer):
        self.answer = answer

    def __bool__(self):
        print("bool", self.answer)
        return self.answer


class WithLen:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        print("len", self.n)
        return self.n


class Refuses:
    def __bool__(self):
        raise RuntimeError("no truth")


def tests(values):
    for v in values:
        if v:
            print("true", repr(v) if not isinstance(v, (WithBool, WithLen, type)) else type(v).__name__)
        else:
            print("false", repr(v) if not isinstance(v, (WithBool, WithLen)) else type(v).__name__)


tests([True, False, 0, 1, -1, 2**70, 2**70 - 2**70, 0.0, -0.0, 0.5, float("nan"), None, "", "a",
       b"", b"x", [], [0], (), (0,), {}, {0: 0}, set(), {0}, range(0), range(2), 0j, 1j])
tests([WithBool(True), WithBool(False), WithLen(0), WithLen(3), WithBool, ValueError("x"), len])
try:
    tests([Refuses()])
except RuntimeError as e:
    print("RuntimeError", e)


def countdown(n):
    steps = []
    while n:
        steps.append(n)
        n -= 1
    items = [1, 2, 3]
    while items:
        steps.append(items.pop())
    done = False
    while not done:
        done = len(steps) > 2
    return steps


print(countdown(4))


def maybe(flag):
    if flag:
        x = []
    if x:
        return "full"
    return "empty"


print(maybe(True))
try:
    maybe(False)
except UnboundLocalError:
    print("UnboundLocalError")
