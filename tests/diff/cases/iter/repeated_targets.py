# A name repeated in an unpacking target (`for _, _, price, _ in rows`) is one variable: each
# store replaces the one before, in comprehensions and generator expressions as in plain loops
# and assignments, whatever the items are and however the target is read.
rows = [(i, "item%d" % (i % 3), (i * 31) % 97, i % 4 == 0) for i in range(12)]

print(sum(price for _, _, price, _ in rows if price > 40), [x for x, x in [(1, 2), [3, 4], "ab"]])
print(sorted((p, i) for i, _, p, f in rows if f), min(i for i, _, _, _ in rows if i > 3))
print([_ for _, _, _ in [(1, 2, 3), [4, 5, 6], "xyz", range(7, 10), (c for c in "pqr")]])
print([(a, _) for _, a, _ in [(1, 2, 3)]], [(a, _) for (a, _), _ in [((1, 2), 3)]])
print([(_, b) for _, (_, b), _ in [(1, (2, 3), 4)]], [_ for _, (_, b) in [(1, (2, 3))]])
print([(x, y) for x, x in [(1, 2), (3, 4)] for y, y in [(x, x + 1)]])
print([[x for x, x in p] for x, p in [(0, [(1, 2)]), (5, [(6, 7), (8, 9)])]])
print([_ for _, _, _ in [[1, 2, 3]] * 2], {k: v for k, k, v in [(1, 2, 3), (4, 5, 6)]})
print({_ for _, _ in [(1, 2), (3, 2)]}, list(_ for _, _ in zip("ab", "cd")))

# A repeated name read in the filter and in later loops, captured by lambdas, and the
# targets of a plain loop and of assignments.
print([_ + 1 for _, _ in [(1, 2), (3, 4)] if _ > 2], [f() for _, _ in [(1, 2), (3, 4)] for f in [lambda: _]])
fs = [lambda: _ for _, _ in [(1, 2), (3, 4)]]
print([f() for f in fs])


def plain(rows):
    for _, _, price, _ in rows[:3]:
        print(_, price)
    print(_)
    r5 = rows[5]
    q, q, w, w = r5
    a, a, b = rows[5][:3]
    t = (7, 8)
    t, t = t
    n, n = [1, 2]
    print(q, w, a, b, t, n)
    for k in range(3):
        x, x, y = [k, k + 1, k + 2]
        x, y, x = (y, x, "z")
        print(x, y)


plain(rows)
for _, _, price, _ in rows[:2]:
    print(_, price)


# Wrong lengths and items that are no sequences raise as before, repeated names or not.
def unpack_bad(items):
    try:
        return [p for _, _, p, _ in items]
    except (TypeError, ValueError) as e:
        return type(e).__name__ + ": " + str(e)


print(unpack_bad([(1, 2, 3, 4), (1, 2, 3)]), unpack_bad([(1, 2, 3, 4), "ab"]), unpack_bad(["abcd", [5, 6, 7, 8]]))
print(unpack_bad([(1, 2, 3, 4), [1, 2]]), unpack_bad([(c for c in "ab")]))


def gen_rows():
    for i in range(3):
        yield (i, [i], i * 2, None)


print([p for _, _, p, _ in gen_rows()], [(x, y) for x, _, y, _ in gen_rows()])




# A list item that the loop body changes and the same object in several places.
def shared():
    cells = [[1, 2, 3], [4, 5, 6]]
    for _, _, c in cells:
        cells[1][1] = 9
        print(_, c)
    same = object()
    pairs = [(same, same, same)] * 3
    for _, _, s in pairs:
        pass
    print(_ is same, s is same, [_ is same for _, _ in [(same, same)]])


shared()
