# Keyword calls run many times from one place: methods, bound methods, closures, function
# values and classes, with keywords in any order and defaults filling the rest; then the
# callee changes under the same call (the method replaced, shadowed on the instance, the
# instance's class assigned), a callee made and dropped within the call,
# calls that do not fit, and keyword recursion down to the limit.
class K:
    def __init__(self, a, b=2, *, c=3):
        self.v = a + b * c

    def m(self, x, y=1, z=0):
        return x * 100 + y * 10 + z


class J:
    def m(self, x, y=5, z=5):
        return -(x + y + z)


def make(k):
    def inner(x, y=1):
        return x + y * k
    return inner


def f(a, b=2, *, c=3, d=4):
    return a + b + c + d


k = K(1)
bm = k.m
inner = make(7)
fns = [f]
total = 0
for i in range(200):
    total += k.m(i, z=1) + k.m(i, z=2, y=3) + bm(x=i, y=2) + inner(i, y=i)
    total += fns[0](i, d=1) + fns[0](b=i, a=1, c=0) + K(i, c=i).v + K(a=i).v
print(total)

# The same calls after their callees change.
results = []
for step in range(4):
    results.append((k.m(1, y=2), bm(1, z=9), inner(1, y=2), fns[0](1, c=1), K(1, b=1).v))
    if step == 0:
        K.m = lambda self, x, y=0, z=0: (x, y, z)
    elif step == 1:
        k.m = lambda x, y=8, z=8: ("own", x, y, z)
    elif step == 2:
        del k.m
        k.__class__ = J
print(results)

# A closure made for one call only; a bound method made for one call only.
print(sum(make(i)(i, y=2) for i in range(50)), sum(J().m(i, z=i) for i in range(50)))


def run(thunk):
    try:
        print(thunk())
    except TypeError as e:
        print("TypeError")


j = J()
for i in range(3):
    run(lambda: j.m(1, w=2))
    run(lambda: j.m(1, x=2))
    run(lambda: inner(1, y=2, x=3))
    run(lambda: fns[0](1, e=1))
    run(lambda: K(1, d=1))
    run(lambda: j.m(y=1))


def down(n, *, step=1):
    return 0 if n == 0 else 1 + down(n - step, step=step)


print(down(500, step=1))
try:
    down(100000, step=1)
except RecursionError:
    print("RecursionError")
print(down(300, step=3))
