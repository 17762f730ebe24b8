# Copies and joins of lists and tuples: a list joined with itself, empty sides, objects shared
# between the copies, collecting what an iterator has left, and copies that outlive their source.
class Tag:
    def __init__(self, n):
        self.n = n

    def __repr__(self):
        return "Tag(%d)" % self.n


a = [Tag(i) for i in range(4)]
print(a + a, a + [], [] + a, [] + [])
t = tuple(a)
print(t + t, t + (), () + t, (1,) + (2, 3))
b = a + a
b[0].n = 99
print(a[0], b[4], b[0] is a[0], len(b))
it = iter(a)
next(it)
next(it)
print(list(it), list(it), list(iter(t)), tuple(iter(a))[1:])
it = iter(range(5))
next(it)
print(list(it), sorted(reversed(a), key=lambda x: x.n), list(reversed(t)))
src = [Tag(7), Tag(8)]
cp = list(src) + src[:1]
del src
print(cp, [x.n for x in cp])
s = "ab"
print(list(s) + list(s[::-1]), [1, 2] * 2 + [3])
