# The step of a comprehension or a collecting loop: the append of the element and the jump back
# to the loop's head run as one on an exact list; other receivers, failures midway, sources that
# change while walked and the targets unpacked from each item keep their ordinary meaning.
from collections import deque

words = ["alpha", "beta", "", "delta", None, 3.5, (1, 2), [3]]
print([w for w in words], [w for w in words if w], sum(1 for w in words if w))
print([[y for y in range(x)] for x in range(4)], [(x, y) for x in "ab" for y in (1, 2) if x != "b" or y > 1])
print(any(x > 2 for x in [1, 5, 2]), all(len(w) > 2 for w in ["abc", "de"]), max(len(w) for w in ["a", "bcd"]))


class Bag:
    def __init__(self):
        self.items = []

    def append(self, v):
        self.items.append(v * 2)
        return "ignored"


def collect(out, items):
    for x in items:
        out.append(x)
    return out


print(collect([], [1, "a", None]), collect(deque(), (1, 2)), collect(Bag(), [1, "b"]).items)
out = collect([], [])
print(out, collect(out, range(3)), out)


def fails_at(k):
    return [10 // (x - k) for x in range(5)]


for k in (0, 2, 4, 7):
    try:
        print(fails_at(k))
    except ZeroDivisionError:
        print("ZeroDivisionError at", k)
try:
    print(sum(x + 1 for x in [1, 2, "three", 4]))
except TypeError as e:
    print("TypeError", e)

source = [1, 2, 3]
print([(source.append(x * 10) if len(source) < 6 else None, x)[1] for x in source], source)
shrinking = [1, 2, 3, 4, 5, 6]
print([shrinking.pop() for _ in shrinking], shrinking)

records = [(i, "n%d" % i, [i] * 2, i % 3 == 0) for i in range(7)]
print([name for _, name, _, flag in records if flag], sorted((lst, ident) for ident, _, lst, _ in records)[-2:])
print([(b, a) for a, b in [(1, "x"), ["y", 2.5], "pq", range(2)]])
try:
    print([a + b for a, b in [(1, 2), (3, 4, 5)]])
except ValueError:
    print("ValueError")


def rebinds():
    t = (str(12), [3, 4])
    t, rest = t
    a, a = [1], [2]
    p, q, r, s, u = "vwxyz"
    p, q, r, s, u = [u, s], r, q, p, (1,)
    return t, rest, a, p, q, r, s, u


print(rebinds())
