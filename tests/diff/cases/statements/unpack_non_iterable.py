# Unpacking a value that cannot be iterated is the script's TypeError, which a handler catches;
# an instance is no different from a number or None, and is still usable afterwards.
class Plain:
    def __init__(self):
        self.tag = "kept"


class Pair:
    def __iter__(self):
        return iter([1, 2])


class SubPair(Pair):
    pass


def two(v):
    a, b = v
    return a, b


def rows(items):
    out = []
    for a, b in items:
        out.append(a + b)
    return out


p = Plain()
for label, value in [("instance", p), ("int", 5), ("None", None), ("pair", Pair()), ("sub", SubPair())]:
    try:
        print(label, two(value))
    except TypeError as e:
        print(label, type(e).__name__)
try:
    print(rows([(1, 2), Plain()]))
except TypeError as e:
    print("loop", type(e).__name__)
print(rows([Pair(), (3, 4)]), p.tag)
