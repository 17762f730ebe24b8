# One tuple object stored, removed and stored again in many sets and dicts keeps one key; a
# tuple freed after being hashed leaves nothing behind for the next tuple made in its place;
# probes by equal tuples built apart, hash() of stored tuples, tuples nested in other keys, and
# tuples holding instances with their own __hash__ and __eq__ agree with a fresh lookup.
import gc

shape = ((0, 1), (0, 2), (1, 0), (1, 1), (2, 1))
rows = [("F", r, c, shape) for r in range(4) for c in range(5)]
cols = [set() for _ in range(6)]
for k, row in enumerate(rows):
    for j in (k % 6, (k * 5) % 6):
        cols[j].add(row)
index = {row: k for k, row in enumerate(rows)}
for round in range(3):
    for row in rows[round::3]:
        for s in cols:
            s.discard(row)
    print(round, [len(s) for s in cols], sum(row in s for s in cols for row in rows))
    for k, row in enumerate(rows[round::3]):
        cols[k % 6].add(row)
        cols[(k + round) % 6].add(("F", row[1], row[2], tuple(tuple(p) for p in shape)))
    print(round, [len(s) for s in cols], [index[("F", 1, c, shape)] for c in range(5)])
print(hash(rows[3]) == hash(("F", 0, 3, shape)), hash(rows[3]) == hash(("F", 0, 3.0, shape)))
print(("F", True, 2.0, shape) in index, index[("F", 1.0, 2, ((0, 1.0), (0, 2), (1, 0), (1, True), (2, 1)))])

# Hashed by a probe, then freed: the tuples made after it have keys of their own.
probe_set = {("p", k) for k in range(20)}
hits = 0
for k in range(200):
    t = ("p", k % 40, "x"[: k % 2])
    hits += t in probe_set or t[:2] in probe_set
    del t
print(hits, len(probe_set))
for k in range(50):
    t = ("q", k)
    probe_set.add(t)
    probe_set.discard(("q", k - 1))
    del t
print(len(probe_set), ("q", 49) in probe_set, ("q", 48) in probe_set, sorted(probe_set)[-3:])

# Tuples freed by the cycle collector after being hashed.
seen = {("c", k) for k in range(0, 30, 3)}
for k in range(30):
    ring = [("c", k)]
    ring.append(ring)
    if ring[0] in seen:
        ring.append(len(ring))
    del ring
gc.collect()
fresh = [("c", k) for k in range(30)]
print(sum(t in seen for t in fresh), [t for t in fresh if t in seen][:4])

# Nested: a stored tuple as an item of other keys, and keys holding -0.0, nan, 1.0 and True.
inner = ("in", 0.0, (1, 2))
outer = {(inner, n): n for n in range(4)}
outer[(("in", -0.0, (1.0, 2)), 2)] = "again"
nan = float("nan")
special = (nan, -0.0, True, "t")
bag = {special}
bag.add((nan, 0, 1, "t"))
print(len(outer), outer[(inner, 2)], (inner, 3.0) in outer, len(bag), special in bag, (nan, 0.0, 1.0, "t") in bag)
bag.remove(special)
bag.add(special)
print(len(bag), (nan, 0, 1, "t") in bag, hash((-0.0, True)) == hash((0, 1)))
print({("f", frozenset({(1, 2)})): 1}[("f", frozenset({(1.0, 2.0)}))], (b"k", ("s",)) in {(b"k", ("s",))})

# Items without a hash of their own keep the tuple unhashable however often it is tried.
for bad in (("a", [1]), ("a", ("b", {})), (1, 2, {3})):
    errors = []
    for op in (lambda: {bad}, lambda: bad in {1}, lambda: {bad: 1}, lambda: set().discard(bad), lambda: hash(bad)):
        try:
            op()
            errors.append("ok")
        except TypeError:
            errors.append("TypeError")
    print(errors)


class Key:
    def __init__(self, v):
        self.v = v

    def __hash__(self):
        return hash(self.v % 5)

    def __eq__(self, other):
        return isinstance(other, Key) and self.v == other.v


keys = [("k", Key(v)) for v in range(12)]
ks = set(keys)
for t in keys[::2]:
    ks.remove(t)
for t in keys[::4]:
    ks.add(t)
print(len(ks), sum(t in ks for t in keys), ("k", Key(5)) in ks, ("k", Key(6)) in ks, ("k", Key(40)) in ks)
d = {("k", Key(3), "z"): "three"}
print(d[("k", Key(3), "z")], d.get(("k", Key(8), "z")), ("k", Key(3), "z") in d)
