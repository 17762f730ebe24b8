# add, discard and remove called at one site on exact sets, frozensets, lists, deques, a
# subclass of set overriding them and a plain instance with methods of those names; elements
# of every kind (numbers, texts, nested tuples, sets, instances hashing by their own methods),
# the errors of absent, unhashable and miscounted arguments, bound methods kept and called
# later, and sets changed while they are walked.
from collections import deque


class K:
    def __init__(self, v):
        self.v = v

    def __hash__(self):
        return hash(self.v)

    def __eq__(self, other):
        return isinstance(other, K) and self.v == other.v

    def __repr__(self):
        return "K(%r)" % (self.v,)


class Tagged(set):
    def add(self, x):
        set.add(self, ("tag", x))

    def remove(self, x):
        set.discard(self, ("tag", x))

    def discard(self, x):
        return "kept " + repr(x)


class Log:
    def __init__(self):
        self.seen = []

    def add(self, x):
        self.seen.append(("add", x))
        return len(self.seen)

    def remove(self, x):
        self.seen.append(("remove", x))

    def discard(self, x):
        self.seen.append(("discard", x))


def add(c, x):
    return c.add(x)


def failure(e):
    return type(e).__name__ + (" " + repr(e.args[0]) if isinstance(e, KeyError) else "")


def remove(c, x):
    try:
        return c.remove(x)
    except (KeyError, ValueError, AttributeError, TypeError) as e:
        return failure(e)


def discard(c, x):
    try:
        return c.discard(x)
    except (AttributeError, TypeError) as e:
        return failure(e)


def show(c):
    if isinstance(c, (set, frozenset)):
        return sorted(repr(x) for x in c)
    if isinstance(c, Log):
        return c.seen
    return list(c)


row = ("F", 1, 2, ((0, 1), (0, 2), (1, 0)))
elements = [1, 1.0, True, -5, 2**70, "名字", "", row, ("F", 1, 2, ((0, 1), (0, 2), (1, 0))), (1, 2),
            (1.0, 2), None, K(3), K(3), (K(4), "x"), frozenset({1, 2})]
receivers = [set(), Tagged(), Log(), [], deque()]
for c in receivers:
    for x in elements:
        try:
            r = c.add(x) if not isinstance(c, (list, deque)) else c.append(x)
        except TypeError as e:
            r = failure(e)
    print(type(c).__name__, r, show(c))

# One site for every receiver: add, then discard and remove of present and absent elements.
sites = [set(), Tagged(), Log(), [1, 2, 3], deque([1, 2, 3]), frozenset({1}), {"a": 1}, (1,)]
for c in sites:
    out = []
    for x in (1, "名字", row, K(3), (K(4), "x")):
        try:
            out.append(add(c, x))
        except AttributeError as e:
            out.append(failure(e))
    for x in (1, 9, row, ("F", 1, 2, ()), K(3), {1, 2}, "名字", "名"):
        out.append(remove(c, x))
        out.append(discard(c, x))
    print(type(c).__name__, out, show(c))

# Unhashable elements: refused, nothing changed; a set element is looked for as a frozenset.
s = {1, frozenset({2, 3}), (1, 2)}
for bad in ([1], {1: 2}, (1, [2]), bytearray(b"x")):
    try:
        add(s, bad)
    except TypeError as e:
        print("add", failure(e), end="; ")
    print(remove(s, bad), discard(s, bad), len(s))
print(remove(s, {2, 3}), discard(s, {9}), sorted(map(repr, s)))
s.add(frozenset())
print(discard(s, set()), remove(s, set()), sorted(map(repr, s)))

# Wrong argument counts, and keywords.
s = {1, 2}
for call in (lambda: s.add(), lambda: s.add(1, 2), lambda: s.remove(), lambda: s.remove(1, 2),
             lambda: s.discard(), lambda: s.discard(1, 2, 3), lambda: s.add(x=1),
             lambda: frozenset().add(1), lambda: [].add(1), lambda: {}.discard(1)):
    try:
        print("ok", call())
    except (TypeError, AttributeError) as e:
        print(failure(e))
print(sorted(s))

# Bound methods kept and called later, also after the set grew and shrank.
s = set()
a, r, d = s.add, s.remove, s.discard
for i in range(40):
    a((i % 7, "k"))
for i in range(0, 7, 2):
    r((i, "k"))
d((1, "k"))
d((99, "k"))
print(sorted(s), a(5), sorted(s, key=repr)[-1])
try:
    r((0, "k"))
except KeyError as e:
    print(failure(e))

# A set changed while it is walked: added to, removed from, or removed from and added again
# until the size is back (which CPython lets run on); the walk of a set left with many removed
# elements sees each remaining one once, in order.
for change in ("add", "remove", "discard"):
    s = set(range(20))
    try:
        for x in s:
            if change == "add":
                s.add(x + 100)
            elif change == "remove":
                s.remove(x)
            else:
                s.discard(x + 1)
        print(change, "done", len(s))
    except RuntimeError as e:
        print(change, "RuntimeError", e, len(s))
s = set(range(100))
for x in range(0, 100, 3):
    s.remove(x)
for x in range(0, 100, 5):
    s.discard(x)
seen = []
for x in s:
    seen.append(x)
print(len(seen), seen == sorted(s), sum(seen))
it = iter(s)
first = [next(it) for _ in range(5)]
s.discard(first[0])
try:
    next(it)
except RuntimeError as e:
    print("RuntimeError", e)
print(first, len(s))
