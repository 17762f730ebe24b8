# An iterator that has reported its end stays ended, even when what it walked grows later;
# one that has not yet reported it follows the sequence by index.


def grow(x):
    if isinstance(x, list):
        x.append(9)
    elif isinstance(x, bytearray):
        x.append(9)
    elif isinstance(x, dict):
        x[9] = 9
    elif isinstance(x, set):
        x.add(9)


def by_for(it):
    for _ in it:
        pass


def by_next(it):
    while next(it, "done") != "done":
        pass


def by_list(it):
    list(it)


def by_tuple(it):
    tuple(it)


def by_set(it):
    set(it)


def by_sum(it):
    sum(it)


def by_max(it):
    max(it, default=None)


def by_all(it):
    all(it)


makers = [
    ("list", lambda: [1, 2]),
    ("tuple", lambda: (1, 2)),
    ("dict", lambda: {1: "a", 2: "b"}),
    ("set", lambda: {1, 2}),
    ("str", lambda: "ab"),
    ("str wide", lambda: "aé"),
    ("bytearray", lambda: bytearray(b"\x01\x02")),
    ("range", lambda: range(2)),
]
for kind, make in makers:
    for how in (by_for, by_next, by_list, by_tuple, by_set, by_sum, by_max, by_all):
        if how in (by_sum, by_max, by_all) and kind.startswith("str"):
            continue
        src = make()
        it = iter(src)
        how(it)
        grow(src)
        print(kind, how.__name__, list(it), next(it, "done"))

# The same after a for loop over the list itself, whose iterator is the loop's own.
xs = [1, 2]
it = iter(xs)
for x in it:
    if x == 2:
        xs.append(3)
print("grown inside the loop", xs)
xs.append(4)
print("after the loop", list(it))

# any() and all() stop at the item that decides: the iterator has not ended there.
xs = [0, 1]
it = iter(xs)
print(any(it))
xs.append(5)
print("after any", list(it))
xs = [1, 0]
it = iter(xs)
print(all(it))
xs.append(6)
print("after all", list(it))

# Shrinking and growing before the end is reported: the iterator goes on by index.
xs = [1, 2, 3, 4]
it = iter(xs)
print(next(it), next(it))
del xs[:]
xs.extend([7, 8, 9])
print("shrunk then grown", list(it))

xs = [1, 2, 3, 4]
it = iter(xs)
print(next(it), next(it), next(it))
del xs[1:]
xs.extend([5, 6, 7, 8])
print("past the shrink", next(it), next(it, "done"))

xs = [1, 2, 3]
it = iter(xs)
next(it)
next(it)
xs.pop()
xs.pop()
print("shrunk below", next(it, "done"))
xs.extend([1, 2, 3, 4])
print("then grown", next(it, "done"), list(it))

# Items removed from the front shift under the iterator.
xs = [1, 2, 3, 4, 5]
out = []
for x in xs:
    out.append(x)
    if x == 2:
        xs.pop(0)
print("front removed", out)

# A dict or set that changes size before the end is still an error.
for src in ({1: 1, 2: 2}, {1, 2}):
    it = iter(src)
    next(it)
    grow(src)
    try:
        next(it)
    except RuntimeError as e:
        print("RuntimeError", e)

# An ended dict or set iterator stays ended however its table changes.
d = {1: 1}
it = iter(d)
list(it)
d.clear()
d.update({5: 5, 6: 6})
print("dict refilled", next(it, "done"), list(it))
s = {1}
it = iter(s)
by_for(it)
s.discard(1)
s.update({7, 8})
print("set refilled", next(it, "done"), sorted(it))
