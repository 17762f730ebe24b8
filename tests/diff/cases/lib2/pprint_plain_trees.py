# pprint of trees of plain values and of trees that are not plain: the same safe repr either
# way, with sorted and unsorted keys, widths, cycles, subclasses, odd scalars and printers
# that change the format.
import pprint
import re

tree = {
    "设备b": {"name": "泵-1", "tags": ["t0", "t1"], "limits": (0.5, 1.5, None), "ok": True},
    "设备a": {"history": [{"t": 0, "v": -3}, {"t": 1, "v": 2 ** 40}], "raw": b"\x00'\"\\", "ba": bytearray(b"ab")},
    "A": [(), (1,), (1, 2), [], {}, [[[]]], ((),)],
    "z": {3: "c", -1: "a", 2 ** 70: "big", 0: "zero"},
    "q": ["it's", 'say "hi"', "tab\there", "新\n行", "", "\x7f\x01"],
    "f": [0.1, 1e16, -0.0, float("inf"), float("nan"), 1.0, 2.5e-300],
}
for width in (1, 20, 60, 80, 200):
    print(pprint.pformat(tree, width=width))
print(pprint.pformat(tree, sort_dicts=False, width=70))
print(pprint.saferepr(tree))
print(pprint.isreadable(tree), pprint.isrecursive(tree))
print(pprint.pformat(tree, depth=2))
print(pprint.pformat(tree, compact=True, width=50))
print(pprint.pformat({"n": [10 ** 6, 123456789]}, underscore_numbers=True))

# Keys that do not sort as one kind, or that sort as numbers of several types.
print(pprint.pformat({"b": 2, 1: "a", (1, 2): 4}))
print(pprint.pformat({True: "t", 0: "f", 2: "two"}))
print(pprint.pformat({1.5: "x", 1: "y", -2: "z"}))
print(pprint.pformat({"b": 1, "a": 2, "ä": 3, "Z": 4, "\U0001f600": 5, "ﬀ": 6}))

# Cycles, shared parts and an object of the tree seen twice.
a = [1, 2]
a.append(a)
d = {"self": None, "list": a}
d["self"] = d
shared = [1, 2, 3]
def masked(text):
    return re.sub(r"id=[0-9]+", "id=N", text)

print(masked(pprint.pformat(a)))
print(masked(pprint.pformat(d)))
print(masked(pprint.saferepr(d)), pprint.isrecursive(d), pprint.isreadable(d))
print(masked(pprint.pformat([d, a], compact=True)))
print(pprint.pformat([shared, shared, {"s": shared}], width=20))
print(pprint.isrecursive([shared, shared]))

# Values whose repr is not a plain one.
class Tag:
    def __repr__(self):
        return "Tag()"

class Opaque:
    pass

class MyList(list):
    pass

class MyDict(dict):
    def __repr__(self):
        return "MyDict!"

class Key(str):
    pass

mixed = {"tag": [Tag(), (Tag(),)], "sub": MyList([1, 2, [3]]), "own": MyDict(a=1),
         Key("k"): "str subclass key", "fs": frozenset({1}), "range": range(3)}
print(pprint.pformat(mixed, width=40))
print(pprint.isreadable([Opaque()]), pprint.isreadable([Tag()]), pprint.isreadable([1, (2, "x")]))
print(pprint.pformat([1, [2, [3, [4, [5]]]]], depth=3, width=10))

# A printer that changes the format sees every item.
class Upper(pprint.PrettyPrinter):
    def format(self, object, context, maxlevels, level):
        if isinstance(object, str):
            return (repr(object.upper()), True, False)
        return super().format(object, context, maxlevels, level)

print(Upper(width=30).pformat({"k": ["abc", ("de", "f")], "n": 1}))
deep = current = []
for i in range(300):
    current.append([i])
    current = current[-1]
print(len(pprint.pformat(deep)), len(pprint.saferepr(deep)))
