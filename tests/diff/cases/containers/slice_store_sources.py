# Slice stores fed by lists, tuples, the target itself, subclasses and iterators; the items
# they replace released while the list is whole again; tuple slices, zip rows and starred
# unpacking of every small size; list.pop and list.insert at every kind of index.
class Named:
    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return "N(%s)" % self.name


class RevList(list):
    def __iter__(self):
        return iter([x for x in list.__iter__(self)][::-1])


base = list(range(10))
sources = [[], [7], (7, 8), [7, 8, 9, 10, 11], tuple(range(20, 32)), RevList([1, 2, 3]),
           (x * x for x in range(3)), "ab", range(3)]
bounds = [(None, None, None), (2, 5, None), (5, 2, None), (-3, None, None), (-100, 100, None),
          (3, 3, None), (None, None, -1), (1, None, 3), (8, 1, -2), (True, 3, None),
          (2 ** 70, None, None), (-2 ** 70, 2, None), (None, None, -2 ** 70), (None, None, 0)]
for src in sources:
    items = list(src) if not isinstance(src, (list, tuple, str, range)) else src
    for b in bounds:
        a = base[:]
        try:
            a[b[0]:b[1]:b[2]] = items
            print(a)
        except (ValueError, TypeError) as e:
            print(type(e).__name__, e, a == base)

# The target as its own source, in every direction.
for b in [(None, None, None), (None, None, -1), (2, 4, None), (1, 1, None), (None, None, 2)]:
    a = list("abcdef")
    try:
        a[b[0]:b[1]:b[2]] = a
        print(a)
    except ValueError as e:
        print("ValueError", e, a)

# Replaced objects held elsewhere live on, and the sources keep what they gave.
for shape in ("same", "grow", "shrink", "step"):
    old = [Named("o%d" % i) for i in range(6)]
    a = old[:]
    new = [Named("n%d" % i) for i in range(3)]
    if shape == "same":
        a[1:4] = new
    elif shape == "grow":
        a[2:3] = tuple(new)
    elif shape == "shrink":
        a[0:5] = new[:1]
    else:
        a[::2] = new
    del new
    print(shape, a, old)
    a.clear()
    print(shape, old)

# Tuple slices of every small length, from tuples of objects and numbers.
t = tuple("abcdefghij")
o = tuple([i] for i in range(9))
for sl in (slice(0, 0), slice(0, 1), slice(2, 4), slice(1, 4), slice(0, 4), slice(None, None, -1),
           slice(None, None, 2), slice(7, 2, -1), slice(1, None), slice(-2, None)):
    print(t[sl], o[sl], type(t[sl]).__name__)

# zip rows of one to five columns, of unequal lengths and of objects.
cols = [list(range(5)), "abcd", tuple([i] for i in range(6)), range(10, 13), [None, True, 2.5, "x"]]
for k in range(1, 6):
    print(list(zip(*cols[:k])))
print(list(zip()), list(zip([], "ab")))

# Starred unpacking of every split.
for seq in (list(range(6)), tuple("abcdef"), "xyzuvw", range(6), iter([1, 2, 3, 4, 5, 6])):
    seq = list(seq) if not isinstance(seq, (list, tuple, str, range)) else seq
    a, *b = seq
    *c, d = seq
    e, f, *g, h = seq
    i, j, k, l, m, *n, p = seq
    print(a, b, c, d, e, f, g, h, i, j, k, l, m, n, p)
try:
    q, r, *s, u = [1, 2]
except ValueError as e:
    print("ValueError", e)
big = list(range(40))
x, *y, z = big
print(x, len(y), y[:3], z)

# list.pop and list.insert at every kind of index.
for at in (0, 1, -1, -5, 4, 5, 100, -100, True, False, -6):
    a = list("abcde")
    a.insert(at, "Z")
    b = list("abcde")
    try:
        got = b.pop(at)
    except IndexError as e:
        got = "IndexError: %s" % e
    print(a, got, b)
try:
    [].pop(0)
except IndexError as e:
    print("IndexError", e)
