# A module whose functions other modules call as module.name(...): defaults, keyword-only and
# positional-only parameters, *args and **kwargs, a global its own function rebinds, a def the
# module replaces later, a class and a builtin kept as globals.
import math

calls = 0


def _first_plain(x):
    return x + 1


def _hundreds(x):
    return x * 100


plain = _first_plain


def with_defaults(a, b=2, c=3):
    return (a, b, c)


def keyword_only(x, *, key=None, rev=False):
    return (x, key, rev)


def positional_only(a, b=5, /, c=7):
    return (a, b, c)


def star(first, *rest, **named):
    return (first, rest, sorted(named.items()))


def counted():
    global calls
    calls += 1
    return calls


def swap_plain():
    # Rebinds the module's own global: later module.plain(...) calls see the new function.
    global plain
    plain = _hundreds


def replaced(x):
    return "first"


def replaced(x):  # noqa: F811 - the second def is the one that counts
    return "second " + str(x)


class Point:
    def __init__(self, x, y=0):
        self.x = x
        self.y = y


root = math.sqrt
length = len
