# x in d.keys() and (k, v) in d.items() find keys as the dict does, through the keys' own
# __hash__ and __eq__ (also a plain value equal to an instance key), and compare an item's
# value with ==; values() is searched by each value's ==.
class P:
    def __init__(self, x, y):
        self.x, self.y = x, y
    def __hash__(self):
        return hash((self.x, self.y))
    def __eq__(self, other):
        return isinstance(other, P) and (self.x, self.y) == (other.x, other.y)

class Any:
    def __hash__(self):
        return 1
    def __eq__(self, other):
        return True

class V:
    def __init__(self, v):
        self.v = v
    def __eq__(self, other):
        return isinstance(other, V) and other.v == self.v

d = {P(1, 2): "泵", P(3, 4): [V(1)], "plain": V(2), "more": V(5)}
print(P(1, 2) in d.keys(), P(3, 4) not in d.keys(), P(5, 6) in d.keys(), "plain" in d.keys())
print((P(1, 2), "泵") in d.items(), (P(1, 2), "阀") in d.items(), (P(3, 4), d[P(3, 4)]) in d.items())
print(("plain", V(2)) in d.items(), ("plain", V(3)) not in d.items(), (P(9, 9), 1) in d.items())
print(P(1, 2) in d.items(), (P(1, 2),) in d.items(), V(2) in d.values(), "泵" in d.values())
print(V(5) in d.values(), V(6) not in d.values(), 3 in {1: 3}.values(), Any() in {1: 2}.values())
e = {Any(): 0}
print(Any() in e.keys(), 1 in e.keys(), "x" in e.keys(), (1, 0) in e.items(), (1, 5) in e.items())
print(1 in {1.0: 0}.keys(), 2 in {1: 0}.keys(), (1, 2) in {(1, 2): 0}.keys(), (1.0, 0) in {1: 0}.items())
try:
    print(([1], 0) in {1: 0}.items())
except TypeError:
    print("TypeError")
