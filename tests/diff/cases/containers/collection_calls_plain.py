# tuple(), list() and sorted() of builtin lists, tuples, sets and frozensets called directly,
# and tuple + tuple: the items they hold (numbers, texts, None, tuples of them, instances,
# nested lists), their order and stability, the errors of items that do not order, and the
# containers left as they were.
import math

pairs = [(1, 0), (1, -1), (0, -1), (-1, 0), (-1, 1), (0, 1)]
print(tuple(pairs), list(pairs) == pairs, list(pairs) is pairs, sorted(pairs), pairs[0])
t = tuple(pairs)
print(tuple(t) is t, list(t), sorted(t), sorted(()), tuple([]), list(()), sorted([]))
s = set(pairs)
fs = frozenset(pairs)
print(sorted(s), sorted(fs), sorted(tuple(s)) == sorted(list(fs)), len(tuple(fs)), len(list(s)))
print(sorted(frozenset()), tuple(frozenset()), list(set()), sorted({5}), sorted(frozenset(["b", "a"])))

# Equal items keep their order (1, 1.0 and True are equal); -0.0 and 0 too.
mixed = [1, True, 1.0, 0, -0.0, False, 2 ** 70, -(2 ** 70), 0.5]
print(sorted(mixed), [type(x).__name__ for x in sorted(mixed)])
print(sorted([(1, "b"), (1.0, "a"), (True, "a"), (0, None)]))
print(sorted([("é", 2), ("e", 3), ("", 1), ("ab",), ("a", 2, 3)]))
print(sorted(["b", "B", "ä", "a", ""]), sorted([3, -1, 2 ** 64, 2.5, -7.25]))
print(sorted([((1, 2), 3), ((1, 1), 4)]), sorted([(1, (2, 3)), (1, (2, 2))]))

# NaN orders as the builtin comparison leaves it.
nan_list = sorted([3.0, math.nan, 1.0, 2.0])
print([x if x == x else "nan" for x in nan_list])

# Items that do not order raise the builtin comparison's error; the source is unchanged.
for bad in ([1, "a"], [(1, 2), (1, "x")], [None, None], [(None,), (None,)], [(1, None), (1, 2)],
            {1j, 2j}, frozenset([(1j,), (2j,)]), [1j, 2j], [[1], (1,)]):
    try:
        print("sorted", sorted(bad))
    except TypeError as e:
        print("TypeError", e)
    print(len(bad), type(bad).__name__)
print(sorted([(None,)]), sorted([None]), sorted([(1, None), (2, None)]))


class Rank:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n > other.n

    def __repr__(self):
        return "R%d" % self.n


print(sorted([Rank(1), Rank(3), Rank(2)]), sorted([(1, Rank(1)), (1, Rank(2))]))
print(sorted([[2, 1], [1, 5], [1, 2]]), sorted([([2], 1), ([1], 2)]), tuple([[1], [2]]))
print(sorted(frozenset([frozenset([1]), frozenset([1, 2])]), key=len))


class MyList(list):
    def __iter__(self):
        return iter(["own"])


class MyTuple(tuple):
    pass


class MySet(set):
    def __iter__(self):
        return iter([9, 8])


print(tuple(MyList([1, 2])), list(MyList([1, 2])), sorted(MyList([3, 1])))
mt = MyTuple((3, 1, 2))
print(tuple(mt), type(tuple(mt)).__name__, tuple(mt) is mt, sorted(mt), list(mt))
print(sorted(MySet([1, 2])), tuple(MySet([1, 2])), list(MySet([1])))


class Walked(frozenset):
    def __iter__(self):
        return iter([3, 2, 1])


w = Walked([1, 2, 5])
print(sorted(w), tuple(w), list(w))

# tuple + tuple: short and long, empty sides, nested, and the operands unchanged.
a = (1, 2)
b = ("x", (3, 4), None, [5])
print(a + b, b + a, () + (), a + (), () + a, (a,) + b, len(b + b + b), a, b)
long_t = tuple(range(10))
print(long_t + long_t[:3], (long_t,) + (long_t,), ((1,) + (2,)) + (3,))
print(MyTuple((1,)) + (2,), type(MyTuple((1,)) + (2,)).__name__, (0,) + MyTuple((1, 2)))
