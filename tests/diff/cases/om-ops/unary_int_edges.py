# -x, +x and ~x at the edges of the small ints, of bools, floats, big ints and instances
# with their own methods, and the errors of the rest.
vals = [0, 1, -1, 5, -7, 2**30, -(2**30), 2**47 - 1, -(2**47), 2**47, -(2**47) - 1, 2**62,
        2**64, -(2**64), True, False, 2.5, -0.0]
for v in vals:
    out = [-v, +v]
    if not isinstance(v, float):
        out.append(~v)
    print(repr(v), [repr(o) for o in out], [type(o).__name__ for o in out])


class N:
    def __neg__(self):
        return "neg"

    def __pos__(self):
        return "pos"

    def __invert__(self):
        return "inv"


n = N()
print(-n, +n, ~n, not n)
for bad in ("s", [1], None):
    try:
        -bad
    except TypeError as e:
        print(e)


def pick(j, seq):
    return seq[-j], -j * 2, ~j, -(-j)


for j in range(1, 4):
    print(pick(j, [1, 2, 3]))
