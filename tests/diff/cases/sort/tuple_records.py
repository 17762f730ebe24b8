# Records sorted whole: tuples and lists compared item by item, ints deciding at once, equal
# prefixes, texts, floats and bools beside ints, nested records and lengths.
rows = [(i * 37 % 11, "n%d" % (i % 3), i % 2 == 0) for i in range(40)]
print(sorted(rows))
print(sorted(rows, reverse=True)[:5])
print(sorted([(1, 2), (1,), (1, 2, 0), (0, 9), (1, 1.5), (1, True), (1, False)]))
print(sorted([[3, "b"], [3, "a"], [1, "z"], [2]]))
print(sorted([(2, (1, 2)), (2, (1, 1)), (1, (5,))]))
print(sorted([(2 ** 70, 1), (5, 2), (-(2 ** 70), 3)]))
print(sorted([(1.5, "a"), (1, "b"), (float("-inf"), "c")]))
print(max([(1, 2), (1, 3)]), min([[2, 0], [1, 9]]))
print((1, 2) < (1, 3), [1, 2] > [1], (0,) < (0, 0))
for bad in ([(1, "a"), (1, 2)], [(1, 2), [1, 2]]):
    try:
        print(sorted(bad))
    except TypeError as e:
        print("TypeError", e)
