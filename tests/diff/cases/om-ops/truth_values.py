# The truth of values as conditions and as `not`: builtin values of every kind, empty and not,
# and instances whose classes decide it.


class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class Flag:
    def __init__(self, on):
        self.on = on

    def __bool__(self):
        return self.on


class Plain:
    pass


class Text(str):
    pass


values = ["", "a", "中", " ", [], [0], (), (None,), {}, {0: 0}, set(), {0}, b"", b"\0",
          bytearray(), bytearray(b"x"), range(0), range(3), 0, 1, 0.0, -0.0, 2.5, None, True,
          False, 10**30, 0 * 10**30, -10**30, Sized(0), Sized(2), Flag(False), Flag(True), Plain(),
          Text(""), Text("t"), frozenset(), frozenset([1])]
for i, v in enumerate(values):
    a = not v
    b = "yes" if v else "no"
    if not v:
        c = "empty"
    else:
        c = "full"
    k = 0
    while v and k < 1:
        k += 1
    print(i, a, b, c, k, bool(v) and 1, (v or "or") is v)


def first_text(*items):
    for s in items:
        if s:
            return s
    return None


print(first_text("", "", "x", "y"), first_text("", ""), [s for s in ["a", "", "b"] if not s])
