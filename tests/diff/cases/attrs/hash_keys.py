class P:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __eq__(self, other):
        return isinstance(other, P) and self.x == other.x and self.y == other.y

    def __hash__(self):
        return hash((self.x, self.y))


d = {P(1, 2): "a"}
d[P(1, 2)] = "b"
print(len(d), d[P(1, 2)])
s = {P(1, 2), P(1, 2), P(2, 1)}
print(len(s), P(3, 4) in d)
