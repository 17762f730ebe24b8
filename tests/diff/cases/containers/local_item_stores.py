# a[i] = v and a[i] = b[j] with every operand a local, on the values such statements meet:
# lists at plain, negative and out-of-range indexes, tuples, dicts, strs and list subclasses.


class Logged(list):
    def __setitem__(self, i, v):
        print("  Logged set", i, v)
        list.__setitem__(self, i, v)


class Picky(list):
    def __getitem__(self, i):
        return "picky" + str(i)


def store(a, i, v):
    try:
        a[i] = v
        return a
    except Exception as e:
        return type(e).__name__


def copy(a, i, b, j):
    try:
        a[i] = b[j]
        return a
    except Exception as e:
        return type(e).__name__


def swap_all(p):
    lo = 0
    hi = len(p) - 1
    while lo < hi:
        t = p[lo]
        p[lo] = p[hi]
        p[hi] = t
        lo += 1
        hi -= 1
    return p


cases = [
    ([1, 2, 3], 0, "x"),
    ([1, 2, 3], -1, "y"),
    ([1, 2, 3], -4, "z"),
    ([1, 2, 3], 3, "w"),
    ((1, 2, 3), 0, "t"),
    ({"k": 1}, "k", 2),
    ({}, 5, "new"),
    ("abc", 0, "s"),
    ([1, 2], True, "bool index"),
    ([1, 2], 1.0, "float index"),
    (Logged([1, 2]), 1, "logged"),
    ([[0]], 0, [1, [2]]),
]
for a, i, v in cases:
    print("store", store(a, i, v))
for a, i, b, j in [
    ([0, 0], 0, [5, 6], 1),
    ([0, 0], -1, (7, 8), -2),
    ([0, 0], 2, [5, 6], 0),
    ([0, 0], 0, [5, 6], 9),
    ([0, 0], 0, {"k": "dict item"}, "k"),
    ([0, 0], 1, "text", 2),
    ([0, 0], 0, Picky([1]), 0),
    ((0, 0), 0, [1], 0),
    (Logged([0]), 0, [9], 0),
]:
    print("copy", copy(a, i, b, j))
print("swap", swap_all(list(range(9))), swap_all(["a"]), swap_all([]))
shared = [1, 2, 3]
keep = shared
for k in range(3):
    shared[k] = shared
print("self store", len(keep), keep[0] is keep)
