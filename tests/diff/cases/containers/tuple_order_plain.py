# <, <=, > and >= of two tuples written in place: items that decide early or late, equal
# prefixes of different lengths, ints against floats and bools, -0.0, NaN, big ints, texts,
# nested tuples, None, items that do not order (the errors), identical objects, instances with
# their own ordering; then `in` and `not in` of frozensets (present, absent, equal numbers of
# other types, a subclass with its own __contains__). (A NaN is never identical to itself
# here, and unhashable probes have the dialect's texts: not here.)
import math

orders = (lambda x, y: x < y, lambda x, y: x <= y, lambda x, y: x > y, lambda x, y: x >= y)


def all_orders(x, y):
    out = []
    for order in orders:
        try:
            out.append(order(x, y))
        except TypeError as e:
            out.append("TypeError: %s" % e)
    return out


nan = math.nan
shared = ("s",)
pairs = [((1, 2), (1, 3)), ((1, 2), (1, 2)), ((2,), (1, 9)), ((1,), (1, 0)), ((), ()), ((), (0,)),
         ((1, 2), (1.0, 3)), ((True, 0), (1, -1)), ((0.0,), (-0.0,)), ((-0.0, 1), (0, 2)),
         ((2 ** 80, 1), (2 ** 80, 0)), ((-(2 ** 70),), (1,)), (("b", 1), ("a", 2)), (("é",), ("e",)),
         (((1, 2), 3), ((1, 2), 4)), (((1, 3),), ((1, 2), 9)), ((nan, 1), (0, 1)), ((1, nan), (1, 2.0)),
         ((1, None), (1, None)), ((None, 1), (None, 2)), ((1, None), (1, 2)),
         ((1, "a"), (1, 2)), ((1, [2]), (1, [3])), ((1, [2]), (1, (3,))), ((shared, 1), (shared, 2)),
         ((1.5, 2), (1.5, 1)), ((1, 2.5), (1, 2)), ((1, 2j), (1, 2j)), ((1, 2j), (2, 1j))]
for x, y in pairs:
    print(x, y, all_orders(x, y))


class Rank:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        print("lt", self.n, other.n)
        return self.n > other.n

    def __gt__(self, other):
        print("gt", self.n, other.n)
        return self.n < other.n

    def __eq__(self, other):
        print("eq", self.n)
        return isinstance(other, Rank) and self.n == other.n

    __hash__ = None


r1, r2 = Rank(1), Rank(2)
print(all_orders((1, r1), (1, r2)))
print(all_orders((r1, 1), (r1, 2)))
print(all_orders((0, r1), (1, r2)))
print(max([(1, "b"), (1, "a"), (0, "z")]), min([(2, 1), (1, 5), (1, 4)]))

fs = frozenset([(0, 1), (1, 0), 5, "x", 2.5, None])
for probe in ((0, 1), (1, 1), 5, 5.0, True, "x", "y", 2.5, None, (0, 1.0), (True, 0), ()):
    print(probe, probe in fs, probe not in fs)
print(frozenset([1]) in frozenset([frozenset([1]), 2]), (0, 1) in frozenset(), 1 in frozenset([True]))


class Never(frozenset):
    def __contains__(self, item):
        return False


n = Never([1, 2])
print(1 in n, 1 not in n, 3 in n, sorted(n))
