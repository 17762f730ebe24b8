# `in` and `not in` of numbers, strs, None, bools and builtin types among the keys of dicts and
# sets: big ints such as id() gives, floats equal to ints, bools equal to 0 and 1, keys met
# next to instance keys with their own __eq__ and __hash__, dict and set subclasses, and
# unhashable items.
seen = {}
items = [[], {}, (1,), "x", 2**70, 3.5, None]
for x in items:
    seen[id(x)] = 1
print(all(id(x) in seen for x in items), id(object()) in seen, id(items) not in seen)
big = 2**64 + 1
print(big in {big: 1}, big in {2**64}, -big in {big}, 2**70 in {2**70: 0}, 2**70 in {float(2**70)})
print(1.0 in {1: "a"}, 2 in {2.0}, 2.5 in {2: 0}, True in {1}, False in {0: 1}, 1 in {True}, 0.0 in {False})
print(None in {None: 0}, None in {0}, None not in set(), "a" in {"a": 1}, "b" in {"a"}, "" in {"": 0})
print(int in {int: 1}, str in {int, float}, len in {len}, print not in {len: 0})
nan = float("nan")
print(nan in {nan}, nan in {1.0: 0}, float("inf") in {float("inf")}, -0.0 in {0}, 10**20 in {1e20})


class Key:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        print("Key.__eq__", other)
        return self.v == other

    def __hash__(self):
        return hash(self.v)


mixed = {Key(5): "five", 7: "seven", Key("s"): "s"}
print(7 in mixed, 6 in mixed, 2**70 in mixed, None in mixed, "t" in mixed, 7.0 in mixed)


class D(dict):
    def __contains__(self, k):
        print("D.__contains__", k)
        return True


class S(set):
    pass


print(2**70 in D(), 1.5 in D(), None in S([None]), 3 in S([3.0]), "x" not in S())
for container in ({}, set(), {1: 2}, {3}):
    for item in ([], {}, [1]):
        try:
            print(item in container)
        except TypeError:
            print("TypeError")
