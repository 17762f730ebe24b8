# A list's method kept as a bound method acts on the list it was read from, whatever the name
# that list had is bound to later, and sees every change made to it meanwhile.
xs = [1, 2, 3]
ins, pop, app = xs.insert, xs.pop, xs.append
xs = ["other"]
ins(0, pop())
app(pop(0))
print(xs, ins.__self__, pop.__self__ is app.__self__)
kept = ins.__self__
kept.clear()
kept.extend("abc")
ins(-1, "x")
ins(-100, "first")
ins(100, "last")
ins(True, "one")
print(kept, pop(-2), pop(True), kept)

for call, args in [(pop, (10,)), (pop, (-10,)), (pop, (-6,)), (pop, (4,))]:
    try:
        print("ok", call(*args), kept)
    except IndexError as e:
        print(type(e).__name__, e)
for call, args in [(pop, (0, 1)), (ins, (0,)), (app, ()), (kept.copy, (1,)), (kept.reverse, ([],))]:
    try:
        call(*args)
    except TypeError:
        print("TypeError", len(args))
# A generator is kept as a value: nothing runs it.
def numbers():
    print("ran")
    yield 1


gen = numbers()
app(gen)
print(pop() is gen)
try:
    [].pop()
except IndexError as e:
    print("IndexError:", e)

# The same methods through map and through calls at a site, the list rebound in between.
ys = [5, 6, 7, 8]
print(list(map(ys.pop, [0, -1])), ys, list(map(ys.insert, [0, 9], "ab")), ys)
copy, rev, clear = ys.copy, ys.reverse, ys.clear
ys = None
c = copy()
rev()
print(c, rev.__self__, clear(), c, copy())
zs = [0]
for i in range(4):
    zs.insert(i % 2 - 1, i)
    zs.insert(len(zs) + 5, -i)
print(zs, zs.pop(-3), zs.pop(0), zs)


class L(list):
    def insert(self, i, v):
        print("own insert", i, v)
        super().insert(i, v)

    def pop(self, *a):
        return ("own pop", super().pop(*a))


sub = L([1, 2])
sins, spop = sub.insert, sub.pop
sins(0, 0)
print(spop(), sub, sub.insert(5, 5), sub)

# Slices with negative steps and bounds beyond either end, and slice stores that grow, shrink
# or keep the list's length.
p = list(range(8))
for a, b, s in [(None, None, -1), (20, None, -1), (3, -20, -1), (-1, -9, -2), (100, 100, -1),
                (-100, None, -1), (5, 2, -1), (2, 5, -1), (None, 3, -3), (7, None, -7)]:
    print(a, b, s, p[a:b:s])
for k in range(8):
    q = list(range(8))
    q[:k + 1] = q[k::-1]
    print(q, end=" ")
print()
q = list(range(6))
q[1:3] = q[::-1]
print(q)
q[2:9] = []
print(q)
q[5:1] = "xy"
print(q)
q[-100:100] = q[-1:-100:-1]
print(q)
q[::-2] = q[:3]
print(q)
try:
    q[::2] = q[:1]
except ValueError as e:
    print("ValueError", e)
q[0:0] = q
print(q)
q[len(q):] = [q]
print(len(q), q[-1] is q)

# A slice read stored at once into a slice of a list, the source being the list itself, a
# tuple, another list, or something else; the target a list, a list subclass or a dict.
class Item:
    def __init__(self, n):
        self.n = n

    def __repr__(self):
        return f"I{self.n}"


class Sub(list):
    pass


objs = [Item(i) for i in range(6)]
src = (Item(10), Item(11), Item(12))
for shape in range(12):
    a = list(objs)
    try:
        if shape == 0:
            a[1:4] = a[::-1]
        elif shape == 1:
            a[::2] = a[1::2]
        elif shape == 2:
            a[:] = src[1:]
        elif shape == 3:
            a[4:] = src[::-1]
        elif shape == 4:
            a[-2::-2] = src[:]
        elif shape == 5:
            a[::3] = src[:]
        elif shape == 6:
            a[2:2] = a[-100:100]
        elif shape == 7:
            a[1:3] = "xyz"[::-1]
        elif shape == 8:
            a[2**70:] = a[:2]
        elif shape == 9:
            a[:1] = list(range(50))[::-1]
        elif shape == 10:
            a[1:2] = a[2**70:]
        else:
            a[::-1] = a[:]
    except ValueError as e:
        print(shape, "ValueError", e)
    print(shape, a)
b = Sub([1, 2, 3])
b[:1] = b[::-1]
d = {}
d[1] = objs[4:1:-1]
print(b, type(b).__name__, d, objs)
nums = list(range(10))
nums[::2] = nums[1::2]
nums[-1:-4:-1] = (7, 8, 9)[::-1]
nums[2:5] = nums[5:1:-1]
print(nums)
try:
    nums[::3] = nums[:2]
except ValueError as e:
    print("ValueError", e, nums)
