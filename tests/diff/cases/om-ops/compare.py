# Comparison and equality of sequences, mixed numbers and chained comparisons.
print([1, 2] < [1, 2, 0], [1, 3] > [1, 2, 9], (1, "a") < (1, "b"), [] == [], () != ())
print([1, [2, 3]] == [1, [2, 3]], [1, 2] == (1, 2), {1: "a"} == {1: "a"}, {1, 2} == {2, 1})
print(1 < 2 < 3, 3 > 2 > 2, 1 == 1.0 == True, "abc" < "abd", "Z" < "a", "" < "a")
print(None == None, None is None, 1 is not None, [0.0] == [-0.0], {0: 1} == {0.0: 1})
a = [1]
a.append(a)
b = [1]
b.append(b)
print(a == a, a[1] is a)
try:
    print([1] < ["a"])
except TypeError as e:
    print("TypeError", e)
try:
    print(None < 1)
except TypeError as e:
    print("TypeError", e)
