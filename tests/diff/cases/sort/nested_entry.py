# Comparisons and key functions that are script functions of every shape: defaults, closure
# cells, results that are no bools, a sort inside a comparison, recursion through sorts, a
# comparison that raises or deletes its own arguments, and keys that are not plain functions.
class V:
    def __init__(self, v, tag=""):
        self.v = v
        self.tag = tag

    def __repr__(self):
        return "V(%r%s)" % (self.v, self.tag)


class Inner(V):
    # Each comparison sorts a list of its own (by its own __lt__) before it answers.
    def __lt__(self, other):
        probe = sorted([Plain(3), Plain(1), Plain(2)])
        assert [p.v for p in probe] == [1, 2, 3]
        return self.v < other.v


class Plain(V):
    def __lt__(self, other, flip=False):
        return (self.v > other.v) if flip else (self.v < other.v)


print(sorted([Inner(v) for v in [4, 1, 3, 2, 5]]))
print(sorted([Plain(v) for v in [4, 1, 3, 2, 5]], reverse=True))


def deep(n):
    # Sorts nested in key functions nested in sorts, n levels down.
    if n == 0:
        return 0
    below = deep(n - 1)
    return sorted([2, 1, below], key=lambda x: -x if x == below else x)[0] + 1


print(deep(40))


def make_key(scale):
    def key(item):
        return item.v * scale
    return key


items = [V(v) for v in [5, 2, 8, 1]]
print(sorted(items, key=make_key(-1)), sorted(items, key=make_key(1)))
print(sorted(items, key=lambda p, s=3: p.v % s))


class Answers(V):
    def __lt__(self, other):
        d = self.v - other.v
        return None if d == 0 else (d < 0 and [d] or 0)


print(sorted([Answers(v) for v in [3, 1, 2, 1, 3]]))


class Drops(V):
    def __lt__(self, other):
        v = self.v < other.v
        del self, other
        return v


print(sorted([Drops(v) for v in [3, 1, 2]]))


class Raises(V):
    def __lt__(self, other):
        if self.v == 13 or other.v == 13:
            raise KeyError(self.v)
        return self.v < other.v


for data in ([1, 13], [5, 4, 13, 2], list(range(40, 0, -1)) + [13]):
    raising = [Raises(v) for v in data]
    try:
        raising.sort()
    except KeyError as e:
        print("KeyError", e, sorted(x.v for x in raising) == sorted(data))


def bad_key(item):
    if item == 3:
        return item + "x"
    return item


try:
    sorted([1, 2, 3, 4], key=bad_key)
except TypeError as e:
    print("TypeError", e)


class Meth:
    def __init__(self, k):
        self.k = k

    def key(self, x):
        return (x * self.k) % 7


print(sorted(range(10), key=Meth(3).key), sorted(range(10), key=abs), sorted(["b", "A", "c"], key=str.lower))


class Callable:
    def __call__(self, x):
        return -x


print(sorted(range(5), key=Callable()), list(map(lambda x, y=2: x * y, [1, 2])))


class Endless(V):
    # Every comparison starts another sort: the recursion limit ends it, at any native depth.
    def __lt__(self, other):
        sorted([Endless(2), Endless(1)])
        return self.v < other.v


def endless_key(x):
    return sorted([1, 2], key=endless_key)[0]


for run in (lambda: sorted([Endless(2), Endless(1)]), lambda: sorted([1, 2], key=endless_key)):
    try:
        run()
    except RecursionError as e:
        print("RecursionError", type(e).__name__)
