# Removals from sets and dicts large enough to keep an index, interleaved with lookups, stores
# and further removals, so that entries found after earlier removals are read and removed at
# the right place; the order and contents must stay CPython's.

def show(label, s):
    print(label, len(s), sorted(s, key=repr))


# Mixed keys: ints, texts, tuples, frozensets, floats, None.
s = set(range(40)) | {"a", "b", "中文", (1, 2), ("x", (3, 4)), frozenset({1, 2}), 2.5, None}
for k in [5, "a", (1, 2), 17, frozenset({2, 1}), 2.5, 0, 39, None]:
    s.remove(k)
    assert k not in s
show("mixed", s)
for k in [6, 6, "b", "nope", ("x", (3, 4)), (9, 9), 38]:
    s.discard(k)
show("discarded", s)

# Equal hashes across types: 1, 1.0 and True are one key; the first key value stays.
t = set(range(20))
t.add(1.0)
t.add(True)
print([x for x in t if x == 1], type([x for x in t if x == 1][0]).__name__)
t.remove(True)
print(1 in t, 1.0 in t, True in t, len(t))
t.add(1.0)
print([type(x).__name__ for x in t if x == 1])
t.discard(1)
t.add(True)
print([type(x).__name__ for x in t if x == 1], len(t))

# A missing key's KeyError carries the key.
for missing in [99, "缺少", (1, "x"), 2.25]:
    try:
        s.remove(missing)
    except KeyError as e:
        print("KeyError", repr(e.args[0]))

# Remove and add again in a loop, as an exact-cover search does.
u = set()
keys = [("r", i, i * 7 % 11) for i in range(30)]
for k in keys:
    u.add(k)
for step in range(200):
    k = keys[(step * 13) % 30]
    if k in u:
        u.remove(k)
    else:
        u.add(k)
    if step % 37 == 0:
        print(step, len(u), sorted(u)[:3])
print(len(u), sorted(u) == sorted(k for k in keys if k in u))

# Lookups between removals read the entry they found.
d = {i: i * i for i in range(50)}
for i in range(0, 50, 3):
    del d[i]
    if i + 1 in d:
        d[i + 1] = -d[i + 1]
    print(d.get(i + 2), end=" ")
print()
print(list(d.items())[:8], len(d))
print(d.pop(49), d.pop(1), d.pop(100, "默认"), list(d)[-3:])
d[0] = "again"
print(list(d)[-2:], d[0])

# Frozensets as keys of a set that loses entries.
fs = {frozenset({i, i + 1}) for i in range(20)}
for i in range(0, 20, 2):
    fs.remove(frozenset({i + 1, i}))
print(sorted(sorted(x) for x in fs))
print(frozenset({3, 4}) in fs, frozenset({2, 3}) in fs)

# Discarding while other operations run over the set.
v = set(range(30))
w = {x for x in v if x % 2}
for x in sorted(w):
    v.discard(x)
    v.discard(x + 100)
print(sorted(v), sorted(v - {0, 2}), sorted(v & set(range(0, 30, 4))), len(v | w))
v2 = v.copy()
v2.remove(0)
print(len(v), len(v2), v.difference(v2), v.intersection(range(10)))

# Changing the set while iterating it.
for op in ("remove", "discard", "add"):
    z = set(range(12))
    try:
        for x in z:
            if op == "add":
                z.add(x + 100)
            else:
                getattr(z, op)(x)
    except RuntimeError as e:
        print(op, "RuntimeError", e)
