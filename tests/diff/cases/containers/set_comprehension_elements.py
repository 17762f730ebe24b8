# set.add and set comprehensions over every kind of element: equal numbers of different
# types keep the first, tuples, texts, None, functions and classes, big ints, NaN, instances
# with their own __hash__ and __eq__, unhashable elements, and a subclass's own add.
nan = float("nan")


def show(s):
    return sorted(s, key=repr)


class Tag:
    def __init__(self, name):
        self.name = name

    def __hash__(self):
        return hash(self.name.lower())

    def __eq__(self, other):
        return isinstance(other, Tag) and self.name.lower() == other.name.lower()

    def __repr__(self):
        return "Tag(%s)" % self.name


class Counting(set):
    added = 0

    def add(self, x):
        Counting.added += 1
        super().add(x)


s = set()
for x in [1, 1.0, True, 2, 2.5, "泵", "泵", None, None, (1, "a"), (1.0, "a"), (), 10 ** 20, 10 ** 20, nan]:
    print(s.add(x), end=" ")
print()
print(len(s), show(s))
print([type(x) in (int, float, str, tuple) for x in sorted(s, key=repr)])
print(show({x % 3 for x in range(10)}), show({(x, str(x)) for x in range(3)}), {w[0] for w in ["ab", "ac", "b"]} == {"a", "b"})
print(show({Tag(n) for n in ["Pump", "PUMP", "valve"]}), len({f for f in [len, len, show, show, Tag, Tag]}))
print(show({frozenset([1]) for _ in range(2)}))
for bad in ([1], {1: 2}, {3}):
    try:
        s.add(bad)
    except TypeError:
        print("TypeError", len(s))
try:
    {x for x in [(1, [2])]}
except TypeError:
    print("TypeError")
c = Counting()
for i in range(3):
    c.add(i % 2)
print(show(c), Counting.added)
try:
    frozenset([1]).add(2)
except AttributeError as e:
    print("AttributeError", e)
t = set()
print(t.add(1), t.add(y := 5), y, show(t))
