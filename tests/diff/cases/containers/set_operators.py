# The set operators on two sets of mixed elements (1, 1.0 and True are one element), on empty
# sets and on a set with itself; in-place forms change the left set; a frozenset, a subclass or
# another type on either side takes its own way.
a = {1, 2.5, "温度", (1, 2), -3, ""}
b = {1.0, "温度", (1, 2), 4, "压力", True}
e = set()
for x, y in ((a, b), (b, a), (a, e), (e, a), (e, e), (a, a)):
    print(len(x - y), len(x & y), len(x | y), len(x ^ y), sorted(map(repr, x - y)), sorted(map(repr, x ^ y)))
print(1 in (a & b), "温度" in (b - {4}), (a | b) == (b | a), (a ^ b) == (a | b) - (a & b))
big = set(range(500))
small = {3, 499, 500, "x"}
print(sorted(map(repr, small & big)), sorted(map(repr, small - big)), len(big - small), len(big ^ small))
c = a
c |= {9}
c &= {9, 1, "温度"}
print(sorted(map(repr, c)), c is a, sorted(map(repr, a)))
c -= {9}
c ^= {1, 7}
print(sorted(map(repr, c)), c is a)
f = frozenset({1, 4})
print(len(b & f), 4 in (b & f), sorted(f | {2}), type(f | {2}).__name__, type({2} | f).__name__)


class Tagged(set):
    def __or__(self, other):
        return "or"


t = Tagged({1})
print(t | {2}, sorted({2} | t), sorted(t & {1, 2}))
for op in (lambda: a - [1], lambda: a & 1, lambda: [1] | a, lambda: a + b):
    try:
        print(op())
    except TypeError:
        print("TypeError")
