# The set algebra and equality of frozensets with sets and frozensets, both ways round: the
# results' types and items, empty operands, equal and unequal sizes, elements that are
# instances with their own __hash__ and __eq__, subclasses (results are plain frozensets) and
# a subclass whose own __eq__ changes the answers. Set order is not CPython's: items are
# printed sorted. (Ordering sets by inclusion is a dialect difference: not here.)
def show(x):
    return type(x).__name__, sorted(x, key=repr)


a = frozenset([(0, 1), (1, 0), (2, 2)])
b = frozenset([(1, 0), (3, 3)])
s = {(2, 2), (4, 4)}
e = frozenset()
for x, y in ((a, b), (a, s), (s, a), (a, e), (e, a), (e, set()), (a, a), (b, a)):
    print(show(x | y), show(x & y), show(x - y), show(x ^ y))
print(show(a | b | s), show((a & b) | (b - a)), show(a.union(s)), show(a.intersection(b, s)))
r = a
r |= s
print(show(r), show(a))
r = a
r &= b
print(show(r), show(a), show(a - a), a - a == e, a & e == e)

for x, y in ((a, b), (a, s), (s, a), (a, a), (frozenset([(1, 0)]), a), (a, frozenset([(1, 0)])),
             (e, a), (a, e), (e, e), (set(a), a), (a, set(a)), ({1}, {1, 2}), ({1, 2}, {1}),
             ({1}, {2}), (set(), set()), ({1, 2}, {2, 1})):
    print(x == y, x != y, y == x, y != x)
print(a == 3, a != 3, a == [(0, 1)], frozenset([1]) == {1}, {1} == frozenset([1]), e == set())
print(frozenset([1, 2]) & {2, 3} == {2}, hash(frozenset([1, 2]) | {3}) == hash(frozenset([1, 2, 3])))
table = {a & b: "common", a | b: "all"}
print(table[frozenset([(1, 0)])], table[frozenset(list(a) + list(b))], len(table))


class Point:
    def __init__(self, x):
        self.x = x

    def __hash__(self):
        return hash(self.x)

    def __eq__(self, other):
        print("eq", self.x)
        return isinstance(other, Point) and self.x == other.x

    def __repr__(self):
        return "P%d" % self.x


p1, p2 = Point(1), Point(2)
fp = frozenset([p1])
sp = {p1, p2}
print(show(fp | sp))
print(show(fp & sp))
print(show(sp - fp))
print(fp == {p1}, fp != sp, {p1} == fp)


class Tagged(frozenset):
    pass


class Picky(frozenset):
    def __eq__(self, other):
        return "picky"


t = Tagged([1, 2])
print(show(t | {3}), show({3} | t), show(t & Tagged([2])), t == {1, 2}, t != frozenset([1, 2]))
q = Picky([1])
print(show(q | {2}), show(q - {1}), q == {1}, q != {1}, show(frozenset([5]) | q))


# Operators a subclass defines itself, and one it takes over after the first use; numbers
# equal across types and big ints as elements.
class Own(frozenset):
    def __or__(self, other):
        return "own or"

    def __sub__(self, other):
        return frozenset(["own sub"])


o = Own([1])
print(o | {2}, show(o - {1}), show(o & {1}), show(o ^ {1, 2}), o == {1})
late = Tagged([1, 2])
print(show(late | {3}), late == {1, 2})
Tagged.__or__ = lambda self, other: "late or"
Tagged.__eq__ = lambda self, other: "late eq"
print(late | {3}, late == {1, 2}, late != {1, 2}, show(late & {2}))
del Tagged.__or__
del Tagged.__eq__
print(show(late | {3}), late == {1, 2})
big = frozenset([2 ** 70, -(2 ** 65), 1, 2.0])
print(show(big | {2 ** 70, 3}), show(big & {2 ** 70, 1.0, True, 2}), show(big - {2, 1}), show(big ^ {2 ** 65}))
print(big == {2 ** 70, -(2 ** 65), 1.0, 2}, big == {2 ** 70, 1, 2}, {True, 2, 2 ** 70, -(2 ** 65)} == big)
print(show(frozenset([1.5, "a", (1, "b"), None, b"x"]) & {None, b"x", (1, "b"), 1.5}))
