# min and max over tuples and lists compared whole: the first item decides, ties go on to
# the next items, the first of equal bests is kept, and items that cannot be ordered raise.

rows = [(3, "c"), (1, "z"), (1, "a"), (2, "b"), (1, "a", 0), (1,)]
print(min(rows), max(rows), min(rows[:4]), max(rows[:4]))
print(min([(len(s), s) for s in ["ccc", "a", "bb", "b", "aa"] if len(s) > 1]))
print(min(r for r in rows if r[0] == 1), max(rows, key=lambda r: r[-1] if isinstance(r[-1], int) else 0))

# The first of several equal bests is the one returned.
a, b = [1, 2], [1, 2]
print(min([a, b]) is a, max([a, b]) is a, min((a, b)) is a)
t1, t2 = (0.5, "x"), (0.5, "x")
print(min(t2, t1) is t2, max(t1, t2) is t1)

# Nested records, lists beside lists, floats and ints mixed inside, and a NaN that is the
# same object (equal in a record) or not.
print(min([((1, 2), "b"), ((1, 1), "z"), ((1, 1), "a")]))
print(max([[2, [1]], [2, [0, 9]], [1, [5]]]), min([[], [0], [-1, 5]]))
print(min([(1.5, 2), (1, 3), (True, 0)]), max([(2, 1.0), (2.0, 0.5)]))
nan = float("nan")
print(min([(nan, 1), (nan, 0)]), max([(1, nan), (1, 2)]))

for bad in ([(1, "a"), (1, 2)], [(1, 2), [1, 2]], [("a", None), ("a", None, 1), ("a", 3)]):
    try:
        print(min(bad))
    except TypeError as e:
        print("TypeError", e)
print(min([(1, None), (0, None)]), max([("a", None), ("a", None, 1)]))
