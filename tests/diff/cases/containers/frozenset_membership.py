# `in` and `not in` of a frozenset, and of its subclasses, against the same set's answers:
# numeric equality across int, float and bool, NaN, tuples of them, namedtuple items, items
# of classes with their own __eq__/__hash__, unhashable items, and a subclass that takes over
# __contains__ after first use.
import collections

P = collections.namedtuple("P", "x y")
nan = float("nan")
walls = [(1, 5), (2, 5.0), (True, 0), 7, 2.5, "a", (1, (2, 3)), nan, None, frozenset([1, 2])]
fs = frozenset(walls)
plain = set(walls)
probes = [(1, 5), (1.0, 5), (2, 5), (1, 0), (1.0, 0.0), 7, 7.0, True, 1, 2.5, "a", "b",
          (1, (2.0, 3)), P(1, 5), P(2, 5), P(3, 5), nan, None, (), 0,
          frozenset([2, 1]), frozenset([1]), {1, 2}, 10 ** 30]
for i, p in enumerate(probes):
    print(i, p in fs, p not in fs, p in plain)

# Keys that run script code: equal by their own rules, hashed by their own __hash__.
class K:
    calls = 0
    def __init__(self, v):
        self.v = v
    def __eq__(self, other):
        K.calls += 1
        return isinstance(other, K) and self.v == other.v or other == self.v
    def __hash__(self):
        return hash(self.v)

keyed = frozenset([K(1), K("z"), 3])
print(K(1) in keyed, K(2) in keyed, 3 in keyed, "z" in keyed, K.calls > 0)
print((K(1), 2) in frozenset([(K(1), 2)]), (K(2), 2) in frozenset([(K(1), 2)]))

for bad in ([1], {"a": 1}, (1, [2])):
    try:
        print(bad in fs)
    except TypeError:
        print("TypeError")

# Inside a loop, with the item built each time, as a grid search does.
grid = frozenset((i, 5) for i in range(1, 14) if i != 7)
free = sum(1 for x in range(16) for y in range(16) if (x, y) not in grid)
print(free, len(grid))

# Subclasses: plain, then changed after first use.
class F(frozenset):
    pass

f = F([1, 2, (3, 4)])
print(1 in f, 5 in f, (3, 4.0) in f, 2.0 not in f)
F.__contains__ = lambda self, item: item == 5
print(1 in f, 5 in f)
del F.__contains__
print(1 in f, 5 in f)

class G(frozenset):
    def __contains__(self, item):
        return "always"
print(1 in G([]), 1 not in G([1]))

# The frozenset may be the last reference to its set while `in` runs.
print((1, 5) in frozenset([(1, 5)]), 3 in frozenset(), frozenset() in frozenset([frozenset()]))
