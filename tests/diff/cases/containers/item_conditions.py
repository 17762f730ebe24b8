# if a[i]: and if a[i + k]: with the container and index in locals, and a[i] = True/False/None,
# on the values such statements meet: lists, tuples, dicts, strs, ranges of truths, items that
# are instances with __bool__ or __len__, list subclasses, indexes out of range and wrong keys.


class Flag:
    def __init__(self, v):
        self.v = v

    def __bool__(self):
        print("  Flag bool", self.v)
        return self.v


class Sized:
    def __len__(self):
        print("  Sized len")
        return 0


class Picky(list):
    def __getitem__(self, i):
        return i % 2 == 0


class Logged(list):
    def __setitem__(self, i, v):
        print("  Logged set", i, v)
        list.__setitem__(self, i, v)


def direct(a, i):
    try:
        if a[i]:
            return "yes"
        return "no"
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def shifted(a, i):
    try:
        if not a[i + 1]:
            return "not"
        return "is"
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


def mark(a, i):
    try:
        a[i] = True
        a[i] = None
        a[i] = False
        return a
    except Exception as e:
        return type(e).__name__ + ": " + str(e)


values = [
    [0, 1, "", "x", [], [0], None, 0.0, 2.5, True, False, (), {}, {1: 2}, Flag(True), Flag(False), Sized()],
    (0, 1, "", "x"),
    {0: "", 1: "y", "k": [1]},
    "ab",
    Picky([0, 0, 0]),
    [],
]
for a in values:
    n = len(a) if not isinstance(a, dict) else 3
    print(type(a).__name__, [direct(a, i) for i in range(-1, n + 1)], [shifted(a, i) for i in range(-2, n)])
print(direct({0: 1}, "k"), direct([1], "0"), shifted([1, 0], True))
for a in ([1, 2, 3], Logged([1, 2]), (1, 2), {}, "s", [1]):
    print(mark(a, 1))

# The queens' board walk: the same statements with every operand a local.
def solve(n, row, cols, d1, d2):
    if row == n:
        return 1
    count = 0
    for c in range(n):
        if not cols[c] and not d1[row + c] and not d2[row - c + n - 1]:
            cols[c] = True
            d1[row + c] = True
            d2[row - c + n - 1] = True
            count += solve(n, row + 1, cols, d1, d2)
            cols[c] = False
            d1[row + c] = False
            d2[row - c + n - 1] = False
    return count


print([solve(n, 0, [False] * n, [False] * (2 * n), [False] * (2 * n)) for n in range(1, 8)])
