# Slice reads of lists, tuples and strings: bounds of None, small ints, negatives, far ends,
# big ints and bools; steps of every sign; the errors and their order.
big = 2 ** 80
seqs = [[0, 1, 2, 3, 4, 5, 6, 7], (0, "a", None, 3.5, (1,), [2], 6), "abcdefg", []]
bounds = [None, 0, 1, 3, -1, -3, 7, 8, 100, -100, big, -big, True, False]
for s in seqs:
    rows = []
    for lo in bounds:
        for hi in (None, 2, -2, 8, big, -big, True):
            rows.append(s[lo:hi])
    print(type(s).__name__, rows[:20], len(rows), sum(len(r) for r in rows))
    for step in (None, 1, 2, 3, -1, -2, -3, big, -big):
        print(step, s[::step], s[1:6:step], s[-2:1:step], s[6:-8:step])

a = [1, [2], "three"]
b = a[:]
c = a[0:3:1]
print(b, c, b == a, b is a, b[1] is a[1], c[1] is a[1])
t = (1, [2])
print(t[:] is t, t[0:2] is t, t[0:1], t[0:2:1] is t)
b[1].append(9)
print(a, b, c)

for bad in [(0, 2, 0), (1.5, 2, 1), (0, "x", 1), (0, 2, "y"), ("a", "b", 1), (big, 2, 0)]:
    try:
        print([1, 2, 3][bad[0]:bad[1]:bad[2]])
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
try:
    print((1, 2)[big:"x"])
except TypeError as e:
    print("TypeError", e)


class Logged(list):
    def __getitem__(self, key):
        if isinstance(key, slice):
            print("slice", key.start, key.stop, key.step)
        return list.__getitem__(self, key)


class Plain(tuple):
    pass


lg = Logged([5, 6, 7, 8])
pt = Plain((1, 2, 3))
for lo, hi in ((None, 2), (1, None), (-3, -1)):
    print(lg[lo:hi], lg[lo:hi:1], pt[lo:hi], type(pt[lo:hi]).__name__, pt[:] == pt)
n = 3
rows = [list(range(k)) for k in range(6)]
print([r[:n] for r in rows], [r[n:] for r in rows], [r[::-1][:n] for r in rows])
