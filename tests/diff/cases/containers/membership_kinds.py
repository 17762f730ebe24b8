# `in` and `not in` of every kind of item in sets, frozensets, dicts, lists and tuples, in
# conditions and as values: numbers equal across int, float and bool, -0.0, big ints, texts
# and bytes, nested tuples, items and elements with their own __eq__ and __hash__, unhashable
# items, and containers changed between tests.
class Text(str):
    pass


class K:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return isinstance(other, K) and self.v == other.v

    def __hash__(self):
        return hash(self.v)


class Loose:
    def __eq__(self, other):
        return other == 3

    __hash__ = None


class Bag(set):
    pass


deep = 1
for _ in range(12):
    deep = (deep, "层")
items = [1, 1.0, True, 0, -0.0, False, 2.5, 2 ** 70, float(2 ** 70), -7, None, "泵", Text("泵"),
         b"k", "", (1, 2), (1.0, 2.0), (True, 2), ((1, "a"), (2.5, None)), deep, K(1),
         ("a", (1, (2, 3))), 3]
s = {1, -0.0, 2.5, 2 ** 70, None, "泵", b"k", (1, 2), ((1.0, "a"), (2.5, None)), deep, (K(1), 2),
     K(1), ("a", (1.0, (2, 3)))}
fs = frozenset(s)
d = {k: 0 for k in s}
seqs = [list(s), tuple(s), [1.0, None, (2, 1), "x", Text("泵")], (K(1), 2.5), (Loose(),)]
for c in [s, fs, d] + seqs:
    print([x in c for x in items], [x not in c for x in items])
    hits = 0
    for x in items:
        if x in c:
            hits += 1
        if x not in c:
            hits += 100
    print(hits)

k1 = (K(1), 2)
print(k1 in s, k1 in fs, k1 in d, (K(1), 2.0) in s, (K(2), 2) in d)
print(Bag({1, 2}).__contains__(1.0), 1.0 in Bag({1, 2}), (1, 2) in Bag({(1.0, 2.0)}))
print(frozenset({1, 2}) in {frozenset({2, 1})}, frozenset() in {frozenset(): 1}, {frozenset({1})} == {frozenset({1.0})})
print(float("nan") in [float("nan")], [float("nan")] == [float("nan")])

for bad in ([1], (1, [2]), {1: 2}):
    for c in (s, fs, d):
        try:
            print(bad in c)
        except TypeError:
            print("TypeError")
for c in ([1, 2], (1, 2), "ab"):
    print([1] in c if not isinstance(c, str) else "a" in c, (1, [2]) in c if not isinstance(c, str) else "")

# Changed between tests: removal, clearing, copies holding the same tuple keys.
t = {(i, i + 1) for i in range(20)}
u = t | {(100, 101)}
v = set(t)
w = t & {(3, 4), (5, 6), (50, 51)}
t.clear()
print((3, 4) in t, (3, 4) in u, (3.0, 4) in v, (5, 6.0) in w, (50, 51) in w, len(u), len(v), len(w))
u.discard((3, 4))
print((3, 4) in u, (3, 4) in v, sorted(w))
e = {(1, (2, 3)): "a"}
f = dict(e)
g = e.copy()
del e[(1, (2, 3))]
print((1, (2, 3)) in e, (1.0, (2, 3.0)) in f, g[(True, (2, 3))])
lst = ["a", 1]
print(2 in lst, "b" in lst)
lst.append(2.0)
lst[0] = "b"
print(2 in lst, "b" in lst, "a" in lst)
