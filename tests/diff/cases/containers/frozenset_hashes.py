# hash() of frozensets: equal sets built in other orders and of equal numbers of other types,
# the empty one, big ints and -1 among the elements, tuples, texts and None, nested
# frozensets, elements whose __hash__ is script code, the hash asked again (kept) and the
# frozensets as dict keys and set elements; subclasses with their own __hash__, one that
# extends the inherited hash, and one whose __hash__ is taken over after first use. (The
# values differ from CPython's, so only their equalities are printed.)
def same(x, y):
    return hash(x) == hash(y)


a = frozenset([(0, 1), (1, 0), 5, "x", None])
print(same(a, frozenset([None, "x", 5, (1, 0), (0, 1)])), same(a, frozenset(a)), hash(a) == hash(a))
print(same(frozenset([1, 2]), frozenset([2.0, True])), same(frozenset(), frozenset([])), hash(frozenset()) == hash(frozenset()))
big = frozenset([2 ** 70, -(2 ** 65), -1, -2, 2 ** 61 - 1, 2 ** 61])
print(same(big, frozenset(reversed(sorted(big)))), same(frozenset([-1]), frozenset([-1.0])), same(big, frozenset([-1, -2])))
print(isinstance(hash(big), int), isinstance(hash(frozenset(["a", b"b", (1, (2, "c"))])), int))
nested = frozenset([frozenset([1, 2]), frozenset(), frozenset(["a"])])
print(same(nested, frozenset([frozenset(["a"]), frozenset([2, 1]), frozenset([])])))
table = {a: "a", frozenset(): "empty", nested: "nested", big: "big"}
print(table[frozenset(list(a))], table[frozenset([])], table[frozenset(list(nested))], table[frozenset(big)])
print(frozenset([5, "x", None, (0, 1), (1, 0)]) in {a, big}, frozenset([5]) in {a, big}, len({a, frozenset(a), big}))


class Point:
    calls = 0

    def __init__(self, x):
        self.x = x

    def __hash__(self):
        Point.calls += 1
        return hash(self.x)

    def __eq__(self, other):
        return isinstance(other, Point) and self.x == other.x


p = frozenset([Point(1), Point(2), 3])
q = frozenset([3, Point(2), Point(1)])
print(same(p, q), p == q, {p: 1}[q], Point.calls > 0)


class Fixed(frozenset):
    def __hash__(self):
        return 42


class Plus(frozenset):
    def __hash__(self):
        return super().__hash__() + 1


class Late(frozenset):
    pass


print(hash(Fixed([1, 2])), hash(Fixed()), {Fixed([1]): "f"}[Fixed([1])], Fixed([1]) in {Fixed([2])})
print(hash(Plus([1, 2])) == hash(frozenset([1, 2])) + 1, hash(Plus([1, 2])) == hash(Plus([2, 1])))
late = Late([1, 2])
print(same(late, frozenset([1, 2])), same(late, frozenset([1, 2])))
Late.__hash__ = lambda self: 7
print(hash(late), hash(Late([3])))
del Late.__hash__
print(same(late, frozenset([1, 2])))
