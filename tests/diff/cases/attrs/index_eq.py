class V:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return self.v == getattr(other, "v", other)


a = V(3)
b = V(3)
print([a].index(b), [1, a, 5].count(b), (V(1), V(3)).index(3))
lst = [V(1), V(2)]
lst.remove(V(1))
print(len(lst), lst[0].v)
try:
    [V(1)].index(V(2))
except ValueError:
    print("ValueError")
