# Items read from locals by constant and local indices, kept in locals or used at once: lists,
# tuples, dicts, strs and objects with __getitem__, negative and out-of-range indices, a
# container replaced by one of its own items, and items that are the only remaining reference.
class Doubler:
    def __getitem__(self, i):
        return i * 2


def reads(seq):
    out = []
    try:
        a = seq[0]
        out.append(a)
        b = seq[-1]
        out.append(b)
        i = 1
        c = seq[i]
        out.append(c)
        out.append(seq[2] if len(seq) > 2 else None)
        d = seq[5]
        out.append(d)
    except (IndexError, KeyError, TypeError) as e:
        out.append(type(e).__name__ + ": " + str(e))
    return out


for s in [[10, 20, 30], (1.5, "x", [7]), "abc", {0: "zero", 1: "one", -1: "minus", 2: 2.0},
          {0: "only"}, [None, True], Doubler(), b"xyz", bytearray(b"pq"), range(4), [[1, 2]] * 3]:
    print(reads(s))


def unwrap(n):
    p = [[[n]]]
    p = p[0]
    p = p[0]
    q = p[0]
    p = (p,)
    p = p[0]
    return p, q


print(unwrap(5), unwrap("s"))


def last_reference():
    p = [["inner", 1], 2]
    x = p[0]
    p = None
    y = x[0]
    x = x[1]
    return x, y, p


print(last_reference())


def in_loop(rows):
    total = 0.0
    names = []
    for i in range(len(rows)):
        r = rows[i]
        v = r[1]
        total = total + v
        n = r[0]
        names.append(n)
    return total, names


print(in_loop([("a", 1.5), ("b", 2), ("c", -0.25), ("d", 10 ** 20)]))
try:
    print(in_loop([("a", 1.5), ("b",)]))
except IndexError as e:
    print("IndexError:", e)
