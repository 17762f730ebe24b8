# Starred and long unpackings of lists, tuples, strings, ranges and iterators; their errors;
# the rows of a zip unpacked in place.
def ends(seq):
    a, *rest, j = seq
    *init, y = seq
    x, *tail = seq
    p, q, *mid, r, s = seq
    return a, rest, j, init, y, x, tail, p, q, mid, r, s

for seq in [(1, 2, 3, 4, 5), [1, 2, 3, 4, 5], "abcde", range(5), (1, 2, 3, 4), [[1], (2,), "x", None, 5.5]]:
    print(ends(seq))

for seq in [(1, 2), [1], "ab", (), [], (1, 2, 3), [1, 2, 3], iter([1, 2])]:
    try:
        a, b, *c, d = seq
        print("ok", a, b, c, d)
    except ValueError as e:
        print("ValueError", e)

# Each starred list is a new list, not shared with the source or another unpacking.
src = [1, 2, 3, 4]
a, *m1, b = src
a, *m2, b = src
m1.append(9)
print(m1, m2, src)

def items(n):
    for i in range(n):
        print("item", i)
        yield i

first, *others = items(3)
print(first, others)
for a, *b in [(1, 2, 3), [4], "xy", range(2)]:
    print(a, b)

# The source itself among the targets.
lst = [1, 2, 3, 4]
first, *lst, last = lst
print(first, lst, last)
u = (9, 8)
*u, w = u
print(u, w)

class L(list):
    pass

a, *b = L([1, 2, 3])
print(a, b, type(b) is list)

t = tuple(range(10))
l = list(range(10))
for seq in (t, l):
    (a, b), (c, d), *rest = zip(seq[::2], seq[1::2])
    print(a, b, c, d, rest)
print(list(zip(l, "abc", (1.5, 2.5))), list(zip(range(3), iter("xyz"))))
print(list(zip()), list(zip([])), list(zip([], [1])))
for args in (([1, 2], [1]), ([1], [1, 2]), ([1], [1], [1, 2])):
    try:
        list(zip(*args, strict=True))
    except ValueError as e:
        print(e)

# Longer plain unpackings, repeated targets among them.
a, b, c, d, e, f, g, h, i, j = t
print(a, e, j)
a, b, c, d, e, f, g, h, i, j, k, m, n, o, p, q = range(16)
print(a, k, q)
a, a, b, b, c, c, d, d, e, e = l
print(a, b, c, d, e)
try:
    a, b, c, d, e, f, g, h, i, j = t[:9]
except ValueError as err:
    print(err)
