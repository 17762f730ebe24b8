# Calls whose arguments fill every parameter, and the returns that leave their frames: values
# and owned locals released, temporary callees, errors and recursion from inside such frames.
import sys


class Box:
    def __init__(self, v):
        self.v = v

    def get(self):
        return self.v

    def nothing(self):
        self.v = self.v + 1

    def twice(self, x):
        temp = [x, x]
        other = Box(temp)
        return other.get()[1] + self.get()

    def deep(self, n):
        if n == 0:
            return self.v
        return self.deep(n - 1) + 1

    def fail(self, n):
        if n == 0:
            return {}["missing"]
        return self.fail(n - 1)


def pair(a, b):
    s = str(a) + str(b)
    return s


def depth(n):
    return depth(n + 1)


b = Box(1)
print(b.get(), b.twice(2), b.deep(50))
b2 = Box(3)
print(b2.nothing(), b2.v)
print(pair(1, 2), pair("x", [None]))
# A callee that only the call itself holds.
print((lambda x, y: [x, y])(1, "a"))
print({"f": pair}["f"](3, 4))
print(getattr(b2, "get")())
print([Box(i).get() for i in range(5)])
total = 0
for i in range(2000):
    total += Box(i).twice(i)
print(total)
try:
    b.fail(5)
except KeyError as e:
    print("KeyError", e)
# The limit holds for straight entries; the frames unwind and calls work after.
sys.setrecursionlimit(400)
try:
    depth(0)
except RecursionError:
    print("RecursionError")
print(b.deep(100), pair(5, 6))


class Counter:
    def __init__(self):
        self.n = 0

    def bump(self, k):
        self.n += k
        return self.n


c = Counter()
for i in range(1000):
    c.bump(1)
print(c.n, c.bump(0))
