# sum, min and max over lists, tuples and the iterators of generator expressions: runs of
# small ints, totals that leave the small range, floats and bools after ints, start values.
big = 2 ** 46
cases = [
    [],
    [1, 2, 3],
    [big, big, big, big],
    [-big, -big, -big, -big, 5],
    [big] * 40000,
    [1, 2, 0.5, 3],
    [0.5] * 10 + [1],
    [1, True, 2, False],
    [True, True],
    [3, 2 ** 70, 4],
    [1, 2, -(2 ** 70)],
    [1.5, 2, 3],
    [1, 2, 1e308, 1e308, -1e308],
]
for c in cases:
    print(sum(c), sum(tuple(c)), sum(x for x in c), sum(c, 10), sum(c, start=0.5))

it = iter([1, 2, 3, 4])
next(it)
print(sum(it), list(it))
print(sum([1, 2, 3], 2 ** 80), sum([[1], [2]], []))
try:
    sum([1, 2, "a"])
except TypeError as e:
    print("TypeError", e)

for c in [[3, 1, 2], [2, 2, 2], [1, True], [True, 1], [0, False], [5, 2.5, 9], [1, 2 ** 70, -(2 ** 70)],
          [-big, big, 0], ["b", "a", "c"], [(2, "x"), (1, "y")]]:
    print(min(c), max(c), min(x for x in c), max(tuple(c)))
it = iter([5, 1, 9, 3])
next(it)
print(min(it), list(it))
try:
    max([1, "a"])
except TypeError:
    print("TypeError")
