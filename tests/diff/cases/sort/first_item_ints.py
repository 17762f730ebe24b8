# Records told apart by an int first item: negative and large ints around every width a
# machine word may keep inline, bools and floats equal to ints, equal first items going on to
# the rest (and its errors), rest items that are never compared, empty tuples, tuples beside
# lists and tuple subclasses with their own ordering, through sorted, list.sort, min and max.
edges = [0, 1, -1, 2 ** 31 - 1, -(2 ** 31), 2 ** 47 - 1, -(2 ** 47), 2 ** 48, 2 ** 62, -(2 ** 63), 2 ** 64]
rows = [(v, i) for i, v in enumerate(edges)] + [(v - 1, -i) for i, v in enumerate(edges)]
print(sorted(rows))
print(sorted(rows, reverse=True) == sorted(rows)[::-1])
print(sorted([(1, "a"), (True, "b"), (1.0, "c"), (0, "d"), (False, "e"), (0.5, "f")]))
# A rest that could not be ordered is never reached while the first items differ.
print(sorted([(2, "x"), (1, 3), (3, None)]))
print(min([(5, object), (4, len)])[0], max([(5, object), (6, len)])[0])
for bad in ([(1, "x"), (1, 3)], [(2, None), (2, 1)]):
    try:
        print(sorted(bad))
    except TypeError as e:
        print("TypeError", e)
print(sorted([(), (0,), (-1,), (), (0, 0)]))
# Equal first items keep their order where the rest is equal too (the sort is stable).
pairs = [(i % 3, i // 7) for i in range(30)]
data = [(k, i) for i, k in enumerate(pairs)]
print(sorted(data, key=lambda r: r[0]) == sorted(data))
items = [(i * 7919 % 101 - 50, str(i)) for i in range(200)]
items.sort()
print(items[:4], items[-4:])
items.sort(reverse=True)
print(items[:3])
try:
    print(sorted([(1, 2), [0, 1]]))
except TypeError as e:
    print("TypeError", e)


class Backwards(tuple):
    def __lt__(self, other):
        return tuple.__gt__(self, other)


print(sorted([Backwards((1, 0)), Backwards((3, 0)), Backwards((2, 0))]))
print(min([Backwards((1,)), Backwards((3,))]), min([Backwards((1, 2)), Backwards((1, 3))]))
