# Dicts and sets keyed by tuples of numbers: equal keys of ints, bools and integral floats
# are one key, longer, nested, big-int and mixed tuples stay distinct, and stores, reads,
# membership, deletion and growth agree.
d = {}
for x in range(-3, 40):
    for y in range(0, 30, 7):
        d[x, y] = d.get((x, y), 0) + x * y
print(len(d), d[(5, 14)], d.get((5, 15)), (39, 28) in d, (40, 0) in d)
d[(1, 1.0)] = "a"
d[(True, 1)] = "b"
d[(1.0, True)] = "c"
print(d[(1, 1)], len([k for k in d if k == (1, 1)]), list(d)[-1] == (1, 1), type(list(d)[-1][0]))
d[(1.5, 2)] = "half"
d[(2**70, 1)] = "big"
d[(2**70, 1.0)] = "big2"
d[(1, 2, 3, 4, 5, 6, 7, 8, 9)] = "nine"
d[(1, 2, 3, 4, 5, 6, 7, 8)] = "eight"
d[((1, 2), 3)] = "nested"
d[(1, "2")] = "mixed"
d[()] = "empty"
print(d[(1.5, 2.0)], d[(2**70, True)], d[tuple(range(1, 10))], d[tuple(range(1, 9))], d[(1, 2), 3])
print(d[(1.0, "2")], d[()], (1, 2) in d, (0, 0) in d, (0, 0.0) in d, (-3, 28) in d)
del d[(0, 0.0)]
print((0, 0) in d, d.pop((-3, 7), "gone"), d.pop((-3, 7), "gone"), len(d))
s = {(i % 5, i % 3) for i in range(100)}
s.add((4.0, 2))
s.add((False, 0))
print(len(s), (4, 2) in s, (0, 0.0) in s, (5, 0) in s, sorted(s)[:4])
counts = {}
for i in range(2000):
    key = (i % 7, -(i % 11))
    counts[key] = counts.get(key, 0) + 1
print(len(counts), counts[(3, -4)], sum(counts.values()), max(counts.items())[0])
try:
    d[(1, [2])] = 0
except TypeError:
    print("TypeError")
try:
    print(d[(99, 99)])
except KeyError:
    print("KeyError")
