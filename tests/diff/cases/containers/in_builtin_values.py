# `in` and `not in` of builtin values in lists, tuples, dicts and sets: numbers across types,
# nested containers, unhashable items, and sequences whose script elements come before
# or after the match.
from collections import deque

print(1 in [1.0], True in [1], 1.0 in (True,), 2**70 in [2**70], None in [0, None])
print("a" in ("b", "a"), "a" not in ["A"], b"x" in [b"x"], (1, [2]) in [(1, [2])], [1, [2]] in ([1, [2]],))
print(str in (int, str), type(3) in (str, bytes, float), len in [print, len], deque([1]) in [deque([1])])
print(3 in {3: "x"}, 3.0 in {3}, "k" not in {"k": 1}, (1, 2) in {(1, 2)}, frozenset([1]) in {frozenset([1])})
for container, item in [({}, []), (set(), {}), ({1: 2}, [1]), ({1}, {1: 2})]:
    try:
        print(item in container)
    except TypeError:
        print("TypeError")


class Loud:
    def __init__(self, name):
        self.name = name

    def __eq__(self, other):
        print("eq", self.name, other)
        return other == self.name


print(2 in [1, 2, Loud("after")], "x" in [Loud("first"), "x"], "y" in (1, Loud("only")), "z" not in [Loud("z")])
print([] in [[], Loud("never")], 5 in [Loud("a"), Loud("b")])
print(1 in range(3), "b" in "abc")
