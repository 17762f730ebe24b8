# x in a list or tuple of instances: identity for classes without __eq__, their __eq__ where
# the item's or an element's class (or a base) has one, also after __eq__ is added or removed,
# and builtin-subclass instances compared by their values.
from collections import deque


class Action:
    def __init__(self, dest):
        self.dest = dest


class Keyed:
    def __init__(self, k):
        self.k = k

    def __eq__(self, other):
        print("eq", self.k, type(other).__name__)
        return isinstance(other, Keyed) and other.k == self.k


class SubKeyed(Keyed):
    pass


class Items(list):
    pass


a, b, c = Action("a"), Action("b"), Action("c")
seen = [a, b, 1, "x", (1, 2)]
print(a in seen, c in seen, c not in seen, a in (b, a), (1, 2) in seen, 1.0 in seen, "x" in seen)
print(Keyed(1) in [a, Keyed(2), Keyed(1)], a in [Keyed(5)], SubKeyed(3) in (a, SubKeyed(3)))
print(Items([1]) in [[1], a], [1] in [Items([1])], Items() in (Items(),), deque([1]) in [a, deque([1])])
print(a in [b, SubKeyed(0), a])
Action.__eq__ = lambda self, other: print("now", self.dest) or True
print(c in [b], c in [c])
del Action.__eq__
print(c in [b], c in [c], b not in [a, c])
try:
    print(a in [Keyed(9)] + [a] * 2)
except Exception as e:
    print(type(e).__name__, e)
