# set.add of every kind of element: equal numbers of different types are one element and the
# first one stays, tuples of numbers and texts compare item by item, instances with their own
# __hash__ and __eq__ are asked (also inside tuples, by add and by `in`), and unhashable
# elements are refused with nothing added.


class K:
    def __init__(self, v):
        self.v = v

    def __hash__(self):
        return hash(self.v)

    def __eq__(self, other):
        return isinstance(other, K) and self.v == other.v

    def __repr__(self):
        return "K(%r)" % (self.v,)


class S(set):
    def add(self, x):
        set.add(self, ("wrapped", x))


s = set()
for x in (1, 1.0, True, 2, 2.0, -0.0, 0, False, None, "a", "a", 2**70, float(2**70), 1.5,
          float("nan"), (1, 2), (1.0, 2.0), (True, 2), ("a", 1), ("a", 1.0), (), ((1, 2), 3),
          ((1.0, 2), 3), (None, "x"), K(1), K(1), K((1, 2)), (K(2), 1), (K(2), 1), len):
    r = s.add(x)
print(r, len(s), sorted((repr(x) for x in s)))
print([x in s for x in (1, True, 0, (1.0, 2), ("a", True), K(1), (K(2), 1.0), 3, (2, 1))])
for bad in ([1], {1: 2}, (1, [2]), ({3},), set()):
    try:
        s.add(bad)
        print("added", bad)
    except TypeError:
        print("TypeError", type(bad).__name__)
print(len(s))
w = S([1])
w.add(2)
print(sorted(w, key=repr))
t = set(range(20))
for i in range(30):
    t.add(i % 25)
print(len(t), sorted(t) == list(range(25)))
