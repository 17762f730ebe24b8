# Special methods of script classes and builtin-subclass instances in operators and builtins.
class V:
    def __init__(self, x):
        self.x = x

    def __add__(self, other):
        return V(self.x + (other.x if isinstance(other, V) else other))

    def __radd__(self, other):
        return V(other + self.x)

    def __eq__(self, other):
        return isinstance(other, V) and self.x == other.x

    def __hash__(self):
        return hash(self.x)

    def __lt__(self, other):
        return self.x < other.x

    def __len__(self):
        return self.x

    def __bool__(self):
        return self.x != 0

    def __repr__(self):
        return "V(%d)" % self.x


print(V(1) + V(2), V(1) + 5, 5 + V(1))
print(V(1) == V(1), V(1) != V(2), V(1) < V(2), len(V(3)), bool(V(0)))
print(sorted([V(3), V(1), V(2)]), {V(1): "a"}[V(1)], V(2) in [V(1), V(2)])


class MyInt(int):
    pass


class MyList(list):
    pass


m = MyInt(5)
print(m + 1, m * 2, -m, m == 5, hash(m) == hash(5), str(m), format(m, "03d"))
ml = MyList([3, 1, 2])
ml.append(0)
print(len(ml), sorted(ml), ml[0], 1 in ml, list(ml))
print(hash(None) == hash(None), hash(-1), hash(True), hash(5.0) == hash(5))
print(str.upper("ab"), "ab".__add__("c"), [1, 2].__len__())
