# for loops over sets, dicts and frozensets made and stepped in the run loop: inner loops
# that walk tables of other sizes in turn (one loop variable, a new walk each time), tables
# with removed entries, tuple items unpacked by the loop, empty tables, a walk broken off and
# begun again after the table grew, a size change in an inner loop, and frozensets.
sets = [{1, 2, 3}, set(), {"a"}, {(1, 2), (3, 4)}, {None, 2 ** 70, -1.5}, {1, 2, 3, 4, 5, 6, 7, 8, 9}]
for rounds in range(2):
    out = []
    for s in sets:
        n = 0
        for x in s:
            n += 1
        out.append(n)
    print(out)

dicts = [{"x": 1}, {}, {i: i * i for i in range(20)}, {(0, 1): "t", None: "n"}]
for d in dicts:
    keys = []
    for k in d:
        keys.append(k)
    print(len(keys), keys[:3])

# Removed entries (the walk maps positions past them), then more added at the end.
d = {i: str(i) for i in range(40)}
for i in range(0, 40, 3):
    del d[i]
s = set(range(40))
for i in range(1, 40, 4):
    s.discard(i)
walked = [k for k in d][:6]
for k in d:
    if k > 10:
        break
print(walked, k, len(d), sum(x for x in s))
d[100] = "c"
s.add(100)
last = None
for k in d:
    last = k
for x in s:
    pass
print(last, len(d), 100 in s)

# Tuples unpacked straight from the walk, and nested walks of one table.
pairs = {(1, "a"), (2, "b"), (3, "c")}
got = []
for n, t in pairs:
    got.append((n, t))
print(sorted(got))
cells = {(q, r): q * 10 + r for q in range(3) for r in range(3)}
count = 0
for q, r in cells:
    for c in cells:
        if c[0] == q:
            count += cells[c]
print(count)

# A walk broken off, the set grown, and walked again from the start.
s = {1, 2, 3}
for x in s:
    break
s.add(4)
print(sorted(y for y in s), len([y for y in s]))

# A size change made in an inner loop ends the outer loop with the error.
outer = {1, 2}
try:
    for a in outer:
        for b in {10, 20}:
            outer.add(a + b)
except RuntimeError as e:
    print("RuntimeError", e)
table = {"k": 0}
try:
    for k in table:
        for j in range(2):
            table[k + str(j)] = j
except RuntimeError as e:
    print("RuntimeError", e, len(table))

# An ended walk stays ended even when the table grows after it.
s = {5}
it = iter(s)
for x in it:
    pass
s.add(6)
print(list(it), x)

fs = frozenset([(0, 1), (1, 0), (2, 2)])
total = 0
for rounds in range(3):
    for q, r in fs:
        total += q + r
print(total, sorted(c for c in fs))


class Own(frozenset):
    def __iter__(self):
        return iter([9])


for x in Own([1, 2]):
    print("own", x)
