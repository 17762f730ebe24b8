# One call site of append or get meets exact lists and dicts, their subclasses, other objects
# with methods of those names, keys and defaults whose hashes scripts define, and bad calls.


class Loud(list):
    def append(self, x):
        super().append(("loud", x))


class Defaulting(dict):
    def get(self, key, default=None):
        return ("sub", type(key).__name__, default)


class Box:
    def __init__(self):
        self.items = []

    def append(self, x):
        self.items.append((x, x))

    def get(self, key, default="box"):
        return default


class Key:
    def __init__(self, k):
        self.k = k

    def __hash__(self):
        return hash(self.k)

    def __eq__(self, other):
        return isinstance(other, Key) and other.k == self.k or other == self.k


class BadHash:
    def __hash__(self):
        raise RuntimeError("no hash")


def add_to(target, value):
    target.append(value)
    return target


def look(table, key, *default):
    return table.get(key, *default)


for target in ([], Loud(), Box(), [1], Loud([2])):
    for value in (1, "a", None, (1, 2), [3]):
        add_to(target, value)
    print(type(target).__name__, target if not isinstance(target, Box) else target.items)

shared = []
add_to(shared, shared)
print(len(shared), shared[0] is shared)
g = (i for i in range(3))
print(add_to([], g)[0] is g)
print(add_to([], [].append).__len__())

plain = {"a": 1, 2: "two", (1, 2): "pair", 2.5: "float"}
plain[Key("k")] = "keyed"
for table in (plain, Defaulting(plain), Box()):
    for key in ("a", 2, "z", 99, (1, 2), 2.5, True, Key("k")):
        print(type(table).__name__, repr(key) if not isinstance(key, Key) else "Key", look(table, key),
              look(table, key, "d"), look(table, key, []), look(table, key, (0,)))

# A default whose class defines __hash__ is still only returned, as in CPython.
print(look({"a": 1}, "a", Key("x")) == 1, look({}, "b", 7))
for call in (lambda: {}.get("a", BadHash()), lambda: {}.setdefault("a", BadHash()),
             lambda: {"a": 1}.pop("b", BadHash()), lambda: {}.get(BadHash())):
    try:
        print(type(call()).__name__)
    except Exception as e:
        print(type(e).__name__, e)
