# pprint and reprlib: wrapping of nested containers at the width, sorted keys, long strings, depth; size-limited reprs.
import pprint
import reprlib
data = {"name": "controller", "tags": ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta"], "nested": {"z": 1, "a": [1, 2, {"deep": (1, 2, 3)}], "m": None}, "numbers": list(range(30))}
pprint.pprint(data)
pprint.pprint(data, width=40, indent=2)
pprint.pprint(data, depth=1)
pprint.pprint(data, sort_dicts=False, compact=True, width=60)
print(pprint.pformat({"b": 2, "a": 1}), pprint.pformat((1,)), pprint.pformat([]), pprint.pformat({3}))
pprint.pprint("word " * 30)
pprint.pprint({"text": "a long sentence that keeps going and going well past the width of the line"}, width=30)
pprint.pprint([("tuple", 1), ("other", [1, 2, 3] * 8)])
pprint.pprint(set(range(40)))
pprint.pprint(list(range(100)), compact=True)
pprint.pp({"b": 1, "a": 2})
r = []
r.append(r)
print(pprint.saferepr(r)[:15], pprint.isrecursive(r), pprint.isreadable([1, 2]), pprint.isreadable(object()))
print(pprint.pformat(12345678, underscore_numbers=True))
print(reprlib.repr(list(range(100))), reprlib.repr("x" * 100), reprlib.repr({i: i for i in range(10)}))
print(reprlib.repr((1, 2, 3, 4, 5, 6, 7)), reprlib.repr(set(range(10))), reprlib.repr(2 ** 200), reprlib.repr([[[[[[[1]]]]]]]))
a = reprlib.Repr()
a.maxlist = 2
a.maxstring = 10
print(a.repr([1, 2, 3]), a.repr("abcdefghijklmnop"), a.repr(()), a.repr([]))
class Node:
    def __init__(self):
        self.child = self
    @reprlib.recursive_repr()
    def __repr__(self):
        return "Node(" + repr(self.child) + ")"
print(repr(Node()))
