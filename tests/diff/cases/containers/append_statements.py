# append as a statement (its None dropped) on every kind of receiver at one site: exact lists,
# a temporary list, a list subclass with and without its own append, a deque, an instance whose
# own attribute is named append, and values the call makes fresh or takes from the list itself.
from collections import deque


class Plain(list):
    pass


class Loud(list):
    def append(self, x):
        super().append(("loud", x))


class Own:
    def __init__(self):
        self.seen = []
        self.append = lambda x: self.seen.append(("own", x))


def fill(target, n):
    for i in range(n):
        target.append(i * i)
        target.append(str(i))
        target.append([i, (i,)])
    return target


for target in ([], Plain(), Loud(), deque(), Own(), [None]):
    out = fill(target, 3)
    print(type(out).__name__, list(out) if not isinstance(out, Own) else out.seen)

# The list a temporary receiver was is gone after the statement; its item is not.
item = ["kept"]
[].append(item)
print(item)

a = [1, 2, 3]
a.append(a.pop())
a.append(a)
print(len(a), a[3] is a, a[:3])

# A comprehension step, and a list rebound while the loop appends to the old one.
rows = [[j for j in range(i)] for i in range(4)]
print(rows)
acc = []
keep = acc
for i in range(3):
    acc.append(i)
    acc = acc + [i]
print(keep, acc)

try:
    [].append()
except TypeError as e:
    print(type(e).__name__)
try:
    [].append(1, 2)
except TypeError as e:
    print(type(e).__name__)
