# Sets and dicts keyed by tuples of texts, numbers, byte strings, nested tuples, frozensets and
# instances: equal tuples built apart find one another, 1 == 1.0 == True holds inside them at
# any depth, stores of a present tuple keep the first key, and removal, pop and membership agree.
def make(name, r, c, cells):
    return (name, r, c, tuple((dr, dc) for dr, dc in cells))

cells = [(0, 1), (0, 2), (1, 0), (1, 1), (2, 1)]
rows = {}
for name in "FILNP":
    for r in range(3):
        for c in range(4):
            rows[make(name, r, c, cells)] = [name, r * 10 + c]
print(len(rows), rows[make("L", 2, 3, cells)], make("Q", 0, 0, cells) in rows)
cols = {j: set() for j in range(12)}
for key, (name, j) in rows.items():
    cols[j % 12].add(key)
    cols[j % 12].add(make(name, key[1], key[2], cells))  # equal tuple, built again
print(sorted(len(s) for s in cols.values()))
k = make("F", 1, 2, cells)
j = rows[k][1] % 12
cols[j].remove(k)
print(k in cols[j], len(cols[j]))
cols[j].discard(k)
try:
    cols[j].remove(k)
except KeyError as e:
    print("KeyError", e)
cols[j].add(k)
print(k in cols[j], rows.pop(make("F", 1, 2, cells))[0], rows.pop(k, "gone"), len(rows))

# Numbers that compare equal are one key inside tuples, nested too; the first key stays.
d = {}
d[("a", (1, 2.0), True)] = "first"
d[("a", (1.0, 2), 1)] = "second"
d[("a", (True, 2), 1.0)] = "third"
print(len(d), list(d), d[("a", (1, 2), 1)])
s = {("x", 0.5, (None, b"k")), ("x", 0.5, (None, b"k"))}
s.add(("x", 0.5, (None, b"k")))
print(len(s), ("x", 0.5, (None, b"k")) in s, ("x", 0.5, (None, b"K")) in s, ("x", 0.5, (None, "k")) in s)
nan = float("nan")
t = (nan, "n")
s = {t}
print(t in s, (nan, "n") in s, len({(float("inf"), "i"), (float("inf"), "i")}))
print({(2**70, "b"): 1}[(2**70, "b")], (2.0**70, "b") in {(2**70, "b")}, ("s", 1e300) in {("s", 1e300)})
print(("f", frozenset({1, 2})) in {("f", frozenset({2, 1}))}, {("e",): 1, ((),): 2}[((),)])
print(("type", int, len) in {("type", int, len)}, ("deep", ((("z",),),)) in {("deep", ((("z",),),))})

# Unhashable items anywhere inside a tuple (the texts name the role the tuple would take).
for bad in [("a", [1]), ("a", (1, {})), (("s", {1}),)]:
    for op in ("set", "dict", "in", "remove", "pop"):
        try:
            if op == "set":
                {bad}
            elif op == "dict":
                {bad: 1}
            elif op == "in":
                bad in {("a", 1)}
            elif op == "remove":
                {("a", 1)}.remove(bad)
            else:
                {("a", 1): 0}.pop(bad)
            print(op, "no error")
        except TypeError as e:
            print(op, "TypeError", "unhashable type" in str(e))

# Instances with __hash__ and __eq__ inside tuples.
class P:
    def __init__(self, x):
        self.x = x
    def __hash__(self):
        return hash(self.x)
    def __eq__(self, other):
        return isinstance(other, P) and self.x == other.x

class Plain:
    pass

d = {("p", P(1)): "one", ("p", P(2)): "two"}
d[("p", P(1))] = "uno"
o = Plain()
d[("o", o)] = "obj"
print(len(d), d[("p", P(1))], ("p", P(3)) in d, d[("o", o)], ("o", Plain()) in d)
s = {("n", (P(5), "x"))}
s.add(("n", (P(5), "x")))
s.remove(("n", (P(5), "x")))
print(len(s))
deep, probe = P(7), P(7)
for _ in range(40):
    deep, probe = (deep, "d"), (probe, "d")
print(probe in {deep}, {deep: 1}.get(probe), {(probe, 1.0): 2}.get((deep, True)))
