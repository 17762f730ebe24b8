# Counter built and updated from lists, tuples, strings and generators: elements equal across
# types count together under their first key, order is first seen, elements with their own
# hash and equality are asked, and unhashable elements raise TypeError.
from collections import Counter


def show(c):
    print(type(c).__name__, list(c.items()))


show(Counter(["b", "a", "b", "c", "a", "b"]))
show(Counter(("x", 1, 1.0, True, None, 2.5, None, (1, "t"), (1, "t"), "x")))
show(Counter([False, 0, 0.0, -0.0, 10 ** 30, 10 ** 30, float("inf")]))
print([(getattr(k, "__name__"), n) for k, n in Counter([int, str, len, show, int, len]).items()])
show(Counter("abracadabra"))
show(Counter(w for w in ["p", "q", "p"]))
show(Counter([]))
show(Counter(()))

# Updating a counter that holds counts: added to what stands, new elements after the old.
c = Counter(a=2, z=-1)
c.update(["z", "b", "a", "z"])
c.update(("b",))
c.update(["q"], q=5, r=1)
show(c)
c.subtract(["a", "a", "a", "new"])
show(c)

# Elements with their own hash and equality.
class Key:
    def __init__(self, k):
        self.k = k
    def __hash__(self):
        return hash(self.k % 3)
    def __eq__(self, other):
        return isinstance(other, Key) and self.k % 3 == other.k % 3
    def __repr__(self):
        return "Key(" + str(self.k) + ")"

show(Counter([Key(1), Key(4), Key(2), "s", Key(7)]))
show(Counter([("a", Key(1)), ("a", Key(4))]))

# Unhashable elements, in the first place and after others.
for bad in [[[1], 2], ["ok", "ok", {}], ("t", (1, [2]))]:
    try:
        Counter(bad)
    except TypeError:
        print("TypeError")

# Counts as their ordering and arithmetic read them.
words = ["to", "be", "or", "not", "to", "be", "that", "is", "to"]
c = Counter(words)
print(c.most_common(), c.most_common(2), c.most_common(0), c.most_common(-1))
d = Counter(["be", "be", "be", "is", "x"])
for r in [c + d, c - d, d - c, c & d, c | d, +Counter(a=1, b=-2, c=0), -Counter(a=1, b=-2, c=0)]:
    show(r)
print(c.total(), (c - d).total(), c == Counter(reversed(words)), c == Counter(words[1:]))
print(sorted(c.elements()), repr(Counter(["b", "a", "b"])))
