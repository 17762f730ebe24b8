# Objects searched for in lists and tuples: plain instances by identity, subclasses of builtin
# values by their values, classes with __eq__ answering for themselves, and remove, index and
# count over mixed lists.
class Plain:
    pass


class Num(int):
    pass


class Text(str):
    pass


class Same:
    def __eq__(self, other):
        return isinstance(other, Same)

    __hash__ = None


a, b, c = Plain(), Plain(), Plain()
items = [a, b, 1, "x", Num(7), Text("t")]
print(a in items, c in items, c not in items, Plain() in items, items.index(b))
print(Num(1) in items, 7 in items, Num(7) in items, "t" in items, Text("x") in items)
print([a] == [a], [a] == [b], (a, 1) == (a, 1), [a, b] == [a, c], items.count(a), items.count(c))
print(Same() in [a, b, Same()], a in [Same()], Same() in (a, b))
items.remove(b)
print(len(items), b in items, tuple(items).index(a))
try:
    items.remove(c)
except ValueError as e:
    print("ValueError", e)
print(Num(3) in [3.0], Text("x") in ("x",), Plain() in [Num(0), Text("")])
