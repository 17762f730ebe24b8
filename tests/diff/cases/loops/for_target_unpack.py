# Tuple targets of two to six names over tuples and lists of plain and counted items, in for
# loops, comprehensions and `a, b = t` of a local t: the values each name ends with, items that
# only the names keep once the sequence is gone, a target that rebinds the sequence it reads,
# and items of the wrong length or kind midway (the loop stops there, names as they were).
def loops(n):
    out = []
    for a, b in [(i, str(i)) for i in range(n)]:
        out.append(a)
        out.append(b)
    for a, b, c in [[i, [i], (i,)] for i in range(n)]:
        out.append((a, b, c))
    for a, b, c, d in [(i, i * 1.5, "x" * i, None) for i in range(n)]:
        out.append((d, c, b, a))
    for a, b, c, d, e in [(i, -i, 2**65 + i, True, {"k": i}) for i in range(n)]:
        out.append((e, d, c, b, a))
    for a, b, c, d, e, f in [tuple(range(i, i + 6)) for i in range(n)]:
        out.append(a + b + c + d + e + f)
    print(out)
    print(a, b, c, d, e, f)


loops(3)


def survivors():
    rows = [(["left", i], ["right", i]) for i in range(3)]
    for a, b in rows:
        pass
    rows = None
    print(a, b)
    pair = (["p"], ["q"])
    x, y = pair
    pair = None
    print(x, y)
    t = ("one", ("two", "three"))
    first, t = t
    print(first, t)
    t, first = t
    print(t, first)


survivors()


def wrong_items(rows):
    a = b = "before"
    try:
        for a, b in rows:
            print("row", a, b)
    except (ValueError, TypeError) as e:
        print(type(e).__name__, a, b)


wrong_items([(1, 2), [3, 4], "xy", (5, 6, 7), (8, 9)])
wrong_items([(1, 2), (3,)])
wrong_items([(1, 2), 3])
wrong_items([(1, 2), {5: 0, 6: 0}, range(7, 9), iter([10, 11])])


def local_unpack():
    for t in [(1, 2), [3, 4], (5, 6, 7), "ab", (8, 9, 10, 11), [12, 13, 14, 15, 16]]:
        try:
            a, b = t
            print("two", a, b)
        except ValueError as e:
            print(type(e).__name__)
        try:
            a, b, c, d = t
            print("four", a, b, c, d)
        except ValueError as e:
            print(type(e).__name__)


local_unpack()


def comprehensions(records):
    print([c + a for a, _, c, _ in records], sorted((d, b) for _, b, _, d in records))
    print([(b, a) for a, b in zip("xyz", range(3))], {k: v for k, v in [(1, "a"), (2, "b"), (1, "c")]})
    print(sum(a * b for a, b, _ in [(1, 2, 3), (4, 5, 6)]), max(c for _, _, c in [(1, 2, 3), (4, 5, 0)]))


comprehensions([(1, "b", 3, False), (4, "a", 6, True), (7, "c", 9, False)])
