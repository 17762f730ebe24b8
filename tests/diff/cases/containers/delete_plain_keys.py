# del d[k] for keys that hash without script code (texts, numbers, None, tuples of them), the
# same key objects stored, removed and stored again in several tables, and the keys and
# tables whose deletion asks script code or raises.
d = {"a": 1, 2: "two", None: "none", 1.5: "f", (1, 2): "t", ("x", 3): "xt", (): "empty"}
for k in ["a", 2.0, None, 1.5, (1.0, 2), ("x", 3), ()]:
    del d[k]
    print(repr(k), list(d))
for k in ["a", (1, 2), ("x", 3.0), 3, True, (2**70,)]:
    try:
        del d[k]
    except KeyError as e:
        print("KeyError", e)
d = {True: "t", (True, 0): "tuple"}
del d[1]
del d[(1, False)]
print(d)
nan = float("nan")
d = {nan: 1, (nan, 1): 2, 0: 3}
del d[nan]
del d[(nan, 1)]
print(d)

# One tuple object stored, removed and stored again, in a dict and in sets, with equal tuples
# of other number types: order and counts follow each table's own history.
cells = [(q, r) for q in range(3) for r in range(3)]
place, seen = {}, set()
other = {(1.0, 1): "f", (True, 2): "b"}
for step in range(40):
    c = cells[(step * 5) % len(cells)]
    place[c] = step
    seen.add(c)
    if step % 4 != 3:
        del place[c]
    if step % 7 == 0:
        seen.discard(c)
    if c in other:
        other[c] = step
        if step % 2:
            del other[c]
print(place, sorted(seen), other)
half = {(1, 1.0): "x"}
half[(1, 1)] = "y"
del half[(True, True)]
print(half, (1, 1) in seen, (1.0, True) in seen)

# A dict subclass's __delitem__, a key with a script __eq__ / __hash__, and item deletion of
# lists still take their own paths.
class Logged(dict):
    def __delitem__(self, k):
        print("delitem", k)
        super().__delitem__(k)
g = Logged({(1, 2): 1, "k": 2})
del g[(1, 2)]
del g["k"]
print(g)
class K:
    def __init__(self, v):
        self.v = v
    def __hash__(self):
        return hash(self.v)
    def __eq__(self, o):
        return isinstance(o, K) and o.v == self.v
    def __repr__(self):
        return f"K({self.v})"
h = {K(1): "k1", (K(2), 3): "k2", 1: "int"}
del h[K(1)]
del h[(K(2), 3)]
print(h)
try:
    del h[K(5)]
except KeyError as e:
    print("KeyError", e)
xs = [1, 2, 3]
del xs[0]
print(xs)
