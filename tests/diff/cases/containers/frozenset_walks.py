# Walking a frozenset, and its subclasses, in every way that takes its items: for loops
# (nested, over an empty one, with break), list, tuple, sorted, min, max, sum, set, join,
# enumerate, unpacking and len; a subclass whose __iter__ or __len__ is its own, one that
# takes them over after first use, and one with a class attribute _items. Set order is not
# CPython's, so each walk prints what does not depend on it.
fs = frozenset([(0, 1), (1, 0), (-1, 1), (2, -2), (0, 0)])
empty = frozenset()
words = frozenset(["pear", "fig", "apple"])
nested = frozenset([frozenset([1, 2]), frozenset([3]), frozenset()])

total = 0
count = 0
for q, r in fs:
    total += q * 10 + r
    count += 1
print(total, count)
for x in empty:
    print("never", x)
pairs = 0
for a in fs:
    for b in fs:
        if a < b:
            pairs += 1
print(pairs)
for x in sorted(fs):
    if x > (0, 0):
        print("first above", x)
        break
print(sorted(list(fs)), sorted(tuple(fs)), sorted(fs), len(list(empty)), tuple(empty))
print(min(fs), max(fs), sum(q for q, r in fs), sorted(set(fs)) == sorted(fs))
print("-".join(sorted(words)), len("".join(words)), sorted(enumerate(sorted(words))))
a, b, c = sorted(words)
print(a, b, c, len(fs), len(empty), len(nested), sorted(len(s) for s in nested))
print(sorted(sum(s) for s in nested), frozenset(fs) == fs, len(frozenset(list(fs))))


class Ordered(frozenset):
    # Its own walk: the items in order; its own length.
    def __iter__(self):
        return iter(sorted(frozenset.__iter__(self)))

    def __len__(self):
        return 100 + frozenset.__len__(self)


o = Ordered([3, 1, 2])
print(list(o), tuple(o), [x for x in o], len(o), sorted(o, reverse=True), min(o), sum(o))


class Later(frozenset):
    pass


later = Later([5, 6])
print(sorted(later), len(later))
Later.__iter__ = lambda self: iter([42])
Later.__len__ = lambda self: 7
print(list(later), len(later), [x for x in later])


class Shadow(frozenset):
    _items = "class level"


sh = Shadow(["x", "y"])
print(sorted(sh), len(sh), "x" in sh)
