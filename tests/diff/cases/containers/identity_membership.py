# Membership and equality that meet the same object: `in` and == on lists, tuples and dicts
# holding it, type objects in a tuple of types, and ids kept in a dict as a recursion guard.
box = [1, "a", (2, None)]
print(box in [box], box in (1, box), box == box, [box] == [box], [box].count(box), [0, box].index(box))
print({"k": box} == {"k": box}, (box, 1) == (box, 1), [box, box] == [[1, "a", (2, None)], box])


class Odd:
    def __eq__(self, other):
        return False


o = Odd()
print(o in [o], o == o, [o] == [o], [o].count(o), (o,) == (o,), [o].index(o), o in (1, o))

kinds = (str, bytes, bytearray, float, complex, bool)
values = ["s", b"b", bytearray(b"x"), 1.5, 2j, True, 1, [1], (1,), {1: 2}, {1}, 2 ** 80,
          range(3), slice(1, 2), frozenset([1])]
print([type(v) in kinds for v in values])
print([type(v).__name__ for v in values])
print([type(v) is t for v, t in zip(values, [str, bytes, bytearray, float, complex, bool, int])])
print(type(2 ** 80) is int, type(-5) is int, type(True) is not int, type(range(2)) is range,
      type(slice(3)) is slice, type({}) is dict, type(set()) is set, type(()) is tuple)


class MyDict(dict):
    pass


print(type(MyDict()) is dict, type(MyDict()) is MyDict, isinstance(MyDict(), dict))

seen = {}
tree = [[1, [2, [3]]], {"a": [4]}]


def walk(x, depth=0):
    if id(x) in seen:
        return "<loop>"
    if isinstance(x, list):
        seen[id(x)] = 1
        out = [walk(i, depth + 1) for i in x]
        del seen[id(x)]
        return out
    if isinstance(x, dict):
        return {k: walk(v, depth + 1) for k, v in x.items()}
    return x


loop = [1]
loop.append(loop)
print(walk(tree), walk(loop), seen, id(tree) == id(tree), id(tree) != id(loop))
ids = {id(x) for x in values}
print(len(ids) == len(values), all(id(v) in ids for v in values))
