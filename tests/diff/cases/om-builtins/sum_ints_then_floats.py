# sum() switching from ints to floats: a total of ints (small, near the small-int limit, past
# 64 bits) meets a float at the start, in the middle or at the end, from lists, tuples and
# generator expressions; ints after the switch keep adding to the float.
big = 2 ** 46
cases = [
    [0.5, 1, 2], [1, 2, 0.5, 3, 4], [big, big, 0.5], [-(2 ** 47), 1.5, -1],
    [2 ** 60, 0.25, 1], [2 ** 70, -(2 ** 70), 0.5], [True, 0.5, False], [3, float("inf")],
    [1, -1, -0.0], [0, -0.0], [5, 2.0 ** 53, 1.0],
]
for c in cases:
    print(repr(sum(c)), repr(sum(tuple(c))), repr(sum(x for x in c)), repr(sum(c, 10)))
print(repr(sum([3, float("nan")])), sum([]), sum([], 0.5), sum([1, 2], -0.0))
print(sum(0.5 * (1 + 0.25 * v) for v in (4, -4, 8)), sum(i * 0.5 for i in range(5)))
