# Shallow and deep copies: sharing, cycles, instances and the methods a class supplies.
import copy
from collections import deque

t = (1, "a", 2.5)
print(copy.copy(t) is t, copy.deepcopy(t) is t)
inner = [1, 2]
t2 = (inner, 3)
c = copy.deepcopy(t2)
print(c, c is t2, c[0] is inner)
l = [1, 2]
l.append(l)
m = copy.deepcopy(l)
print(m[2] is m, m[2] is l, m)
shared = {"k": [1]}
pair = [shared, shared]
p = copy.deepcopy(pair)
print(p[0] is p[1], p[0] is shared, p)
s = copy.copy(pair)
print(s is pair, s[0] is shared)
nested = {"a": [1, {"b": (2, [3])}], "c": bytearray(b"xy")}
n = copy.deepcopy(nested)
print(n, n == nested, n["a"] is nested["a"], n["c"] is nested["c"], n["a"][1]["b"] is nested["a"][1]["b"])
print(copy.copy(nested)["a"] is nested["a"], copy.copy(bytearray(b"q")), copy.copy({1, 2}), copy.copy(5), copy.copy("s"))


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y


pt = Point([1], "n")
sc = copy.copy(pt)
dc = copy.deepcopy(pt)
print(sc is pt, sc.x is pt.x, dc.x is pt.x, dc.x, dc.y, type(dc).__name__)
group = {Point(1, 2), Point(3, 4)}
print(len(copy.deepcopy(group)), copy.deepcopy(group) != group)


class Custom:
    def __init__(self):
        self.seen = None

    def __copy__(self):
        return "shallow"

    def __deepcopy__(self, memo):
        return ("deep", type(memo).__name__)


cu = Custom()
print(copy.copy(cu), copy.deepcopy(cu), copy.deepcopy([cu, cu]))
print(copy.deepcopy(len) is len, copy.deepcopy(Point) is Point, copy.copy(range(3)) is not None)
dq = deque([1, [2]], maxlen=5)
dq.append(dq)
cq = copy.deepcopy(dq)
print(cq.maxlen, cq[1] is dq[1], cq[2] is cq, copy.copy(dq).maxlen, copy.copy(dq)[1] is dq[1])
cyc = {}
cyc["self"] = cyc
cc = copy.deepcopy(cyc)
print(cc["self"] is cc, cc is cyc)
deep = []
for i in range(100):
    deep = [deep]
print(len(copy.deepcopy(deep)))
