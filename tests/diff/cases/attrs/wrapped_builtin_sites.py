# Instances of list, tuple and dict subclasses and of namedtuples read by index and used as
# dict and set keys, at sites that run often enough to settle, and after the class changes.
import collections

Point = collections.namedtuple("Point", "x y")


def at(o, i):
    return o[i]


p = Point(3, 4)
for _ in range(3):
    print(at(p, 0), at(p, 1), at(p, -1), at(p, -2), p.x, p.y)
for bad in (2, -3):
    try:
        at(p, bad)
    except IndexError as e:
        print("IndexError", e)
print(at(p, True), at(p, slice(None, None, -1)))
q = p._replace(y=40)
print(q, q.y, p, p._asdict(), Point._make([5, 6]))


class Row(list):
    pass


r = Row([1, 2, 3])
for _ in range(3):
    print(at(r, 0), at(r, -1))
r.append(4)
print(at(r, 3))
try:
    at(r, 4)
except IndexError as e:
    print("IndexError", e)


# __getitem__ given to the class, and to a base, after the site has read plain items.
class Pair(tuple):
    pass


class Sub(Pair):
    pass


pr, sb = Pair((1, 2)), Sub((5, 6))
for _ in range(3):
    print(at(pr, 0), at(sb, 1))
Pair.__getitem__ = lambda self, i: ("hooked", i)
print(at(pr, 0), at(sb, 1))
del Pair.__getitem__
print(at(pr, 0), at(sb, 1))
Sub.__getitem__ = lambda self, i: tuple.__getitem__(self, i) * 10
print(at(pr, 0), at(sb, 1))

# Namedtuples as dict and set keys: equal to plain tuples, found by either, stored by either.
d = {}
for x in range(3):
    for y in range(2):
        d[Point(x, y)] = x * 10 + y
print(d[(1, 1)], d[Point(2, 0)], (0, 1) in d, Point(5, 5) in d, len(d))
d[(1, 1)] = "by tuple"
print(d[Point(1, 1)], len(d), list(d)[4], type(list(d)[4]).__name__)
plain = {(1, 2): "plain"}
print(plain[Point(1, 2)], plain.get(Point(2, 1)), Point(1, 2) in plain)
plain[Point(1, 2)] = "named"
print(plain, type(list(plain)[0]).__name__)
s = {Point(1, 2), (1, 2), Point(2, 1)}
print(len(s), (2, 1) in s)
counts = collections.Counter(Point(i % 2, 0) for i in range(5))
print(sorted(counts.items()))
print({Point("a", "b"): 1}[("a", "b")], {("a", 1.5): 2}[Point("a", 1.5)])


class Text(str):
    pass


print({"ab": 1}[Text("ab")], {Text("ab"): 2}["ab"], Text("ab") in {"ab"})


class Num(int):
    pass


print({3: "three"}[Num(3)], {Num(4): "four"}[4])


# A dict subclass's own items and __missing__.
class Defaulting(dict):
    def __missing__(self, key):
        return ("missing", key)


dm = Defaulting(a=1)
for _ in range(3):
    print(at(dm, "a"), at(dm, "b"))


# tuple.__new__ on a subclass from a list, a tuple, another iterable and nothing; the new
# value keeps no tie to the list it was made from.
src = [1, [2], 3]
made = tuple.__new__(Pair, src)
src.append(4)
src[1].append(5)
print(made, len(made), type(made).__name__, tuple.__new__(Pair, (7, 8)), tuple.__new__(Pair, range(3)),
      tuple.__new__(Pair), tuple.__new__(Pair, []) == ())
print(Point._make(iter([1, 2])), Point(*Point(3, 4)), Point(y=1, x=2))
try:
    Point._make([1])
except TypeError as e:
    print("TypeError", e)
