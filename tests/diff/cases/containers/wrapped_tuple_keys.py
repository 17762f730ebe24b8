# d[k] and d.get(k) with keys that are namedtuples, tuple and str subclasses, tuples of
# floats, bools and mixed numbers, and floats: equal keys find each other whatever kind
# stored them, and a class that takes over __hash__ or __eq__ (in its body or after first
# use) is asked as it says.
import collections

P = collections.namedtuple("P", "x y")
d = {(1, 2): "plain", P(3, 4): "named", (1.5, True): "mixed", 2.5: "float", (5, (6, 7)): "nested",
     "s": "text", (): "empty"}
probes = [P(1, 2), (1, 2), (1.0, 2), (True, 2), P(3, 4), (3, 4), (3.0, 4.0), P(1.5, 1),
          (1.5, 1), (1.5, 1.0), 2.5, (5, (6.0, 7)), P(5, (6, 7)), P(9, 9), (9, 9), 9.5, ()]
for i, k in enumerate(probes):
    print(i, d.get(k), d.get(k, "-"), k in d)
    try:
        print(d[k])
    except KeyError:
        print("KeyError")

class S(str):
    pass

class T(tuple):
    pass

d2 = {"ab": 1, (1, 2): 2}
print(d2[S("ab")], d2.get(S("ab")), d2[T((1, 2))], d2.get(T((1.0, 2))), d2.get(S("zz"), 0))

# Hash and equality taken over by a subclass after the class was used as a key: the class's
# own methods answer from then on.
class Q(P):
    pass

q = Q(1, 2)
print(d[q], d.get(q), q in d)
Q.__eq__ = lambda self, other: False
Q.__hash__ = lambda self: hash(tuple(self))
print(d.get(q), q in d, d.get(q, "-"))
try:
    print(d[q])
except KeyError:
    print("KeyError")
same = {q: 1}
print(same.get(q), same[q], q in same, Q(1, 2) in same)

class H(tuple):
    def __hash__(self):
        return 1
    def __eq__(self, other):
        return isinstance(other, H) and self[0] == other[0]
d4 = {H((1, 2)): "one"}
print(d4.get(H((1, 5))), d4[H((1, 9))], H((2,)) in d4, d4.get((1, 2)))

# A namedtuple holding an unhashable item is refused as a key.
for k in (P([1], 2), (1, [2])):
    try:
        print(d.get(k))
    except TypeError:
        print("TypeError")
    try:
        print(d[k])
    except TypeError:
        print("TypeError")

# Grid values keyed by namedtuples and read back through plain tuples and the reverse.
grid = {P(x, y): x * 10 + y for x in range(4) for y in range(4)}
print(sum(grid[(x, y)] for x in range(4) for y in range(4)), sum(grid[k] for k in list(grid)))
plain = {(x, y): x - y for x in range(4) for y in range(4)}
print(sum(plain[P(x, y)] for x in range(4) for y in range(4)), plain.get(P(0.0, 3)))
print(d.get(float("nan"), "no nan"), {0.0: "zero"}.get(-0.0), {1: "int"}.get(1.0), {True: "b"}[1])
