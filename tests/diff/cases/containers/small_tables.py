# Dicts and sets of a few entries and the same ones grown past them: lookups, replacement,
# removal and reinsertion keep the insertion order and the first key of equal keys (1, 1.0
# and True; (1, 2) and (1.0, 2.0)), across the sizes where a table gains its index.

for n in (0, 1, 7, 8, 9, 16):
    d = {}
    for i in range(n):
        d[(i, i % 3)] = i
    for i in range(0, n, 3):
        del d[(i, i % 3)]
    for i in range(0, n, 2):
        d[(float(i), i % 3)] = -i
    d[1] = "one"
    d[1.0] = "uno"
    d[True] = "vero"
    print(n, len(d), list(d.items()))
    print([k in d for k in ((0, 0), (0.0, 0.0), (1, 1), (2, 2), 1, True, "x")])
    s = set()
    for i in range(n):
        s.add((i, str(i)))
    s.discard((0, "0"))
    s.add((0.0, "0"))
    s.add((1.0, "1"))
    s |= {True, 1, 1.0}
    print(n, len(s), sorted(s, key=repr))
    while d:
        k, v = d.popitem()
    print(n, d, len(s - {(1, "1"), True}), (1.0, "1") in s, 2 in s)

# Removing from the front, the middle and the end, then filling again.
d = {k: 0 for k in "abcdefgh"}
del d["a"]
del d["e"]
del d["h"]
d["a"] = 1
d["z"] = 2
print(list(d), d.get("e"), d.pop("b"), list(d))
for k in "ijklmnop":
    d[k] = len(d)
del d["c"]
print(list(d.items()))
s = set("abcdefg")
s.remove("d")
s.add("q")
print(sorted(s), len(s), s == set("abcefgq"))

# Unhashable keys are refused the same way at every size.
for n in (2, 12):
    d = {i: i for i in range(n)}
    try:
        d[[1]] = 1
    except TypeError as e:
        print(n, type(e).__name__)
    try:
        print({1, 2, (3, [4])})
    except TypeError as e:
        print(n, type(e).__name__)
