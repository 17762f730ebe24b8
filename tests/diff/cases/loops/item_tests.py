# if row[k] of a local and a constant index: items of lists, tuples and dicts that need no
# method answer with their truth at once; instances with __bool__ or __len__, texts, missing
# items and other containers take the ordinary path with its errors.
class Flag:
    def __init__(self, on):
        self.on = on

    def __bool__(self):
        return self.on


class Sized:
    def __len__(self):
        return 0


rows = [(1, 0), [0, "x"], (None, ""), ([], [0]), ({}, {1: 2}), (0.0, -0.0), (Flag(True), Flag(False)),
        (Sized(), 2 ** 80), {0: "", 1: "y", -1: 0}, "ab", b"\x00\x01", range(0, 2)]


def tests(rows):
    out = []
    for row in rows:
        first = second = last = "no"
        if row[0]:
            first = "yes"
        if not row[1]:
            second = "yes"
        if row[-1]:
            last = "yes"
        out.append(first + second + last)
    return out


print(tests(rows))
print(sum(1 for rec in [(0, True), (1, False), (2, 1), (3, [])] if rec[1]))
for bad in ([(1, 2), (3,)], [(1, 2), {0: 1}], [(1, 2), None]):
    try:
        print(tests(bad))
    except (IndexError, KeyError, TypeError) as e:
        print(type(e).__name__)


class Raises:
    def __bool__(self):
        raise RuntimeError("no truth")


try:
    print([r for r in [(1, 1), (Raises(), 0)] if r[0]])
except RuntimeError as e:
    print("RuntimeError", e)
