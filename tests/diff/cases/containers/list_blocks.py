# Lists mixing numbers with objects at every position of a run of eight: slices with steps
# and negative bounds, copies, concatenation and repetition share the objects, which stay
# whole while any list holds them after the others are dropped, and slice assignment to
# oneself reads the old items.


class Tracked:
    def __init__(self, tag):
        self.tag = [tag, str(tag)]

    def __repr__(self):
        return "T%s%s" % (self.tag[0], self.tag[1])


def mixed(n, where):
    return [Tracked(i) if i in where else i * 1.5 for i in range(n)]


for n, where in ((7, {6}), (8, {0}), (9, {8}), (17, {7, 8, 16}), (24, set()), (33, {31})):
    a = mixed(n, where)
    parts = [a[::-1], a[1::3], a[-9:-2], a[5:2], a[::7], a[:], a.copy(), list(a), a + a, a * 2]
    print(n, [len(p) for p in parts], parts[0][:3], parts[8][-1])
    del a
    keep = parts[1] + parts[4]
    parts = None
    junk = [[Tracked(-k), k] for k in range(40)]
    print(n, keep, len(junk))

a = list(range(10))
a[:] = a
print(a)
a[::2] = a[1::2]
print(a)
a[::-1] = a
print(a)
a[2:5] = []
print(a)
a[len(a):] = [Tracked("x"), 9]
a[-3:-1] = a[-3:-1][::-1]
print(a)
a[1:1] = a
print(a)
try:
    a[::2] = [1, 2]
except ValueError as e:
    print("ValueError", e)
del a[::3]
print(a)
b = a
a = None
b[:] = []
print(b)
