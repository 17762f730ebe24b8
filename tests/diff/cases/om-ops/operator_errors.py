# The texts of failing operators.
try:
    1 + "a"
except TypeError as e:
    print(e)
try:
    "a" * "b"
except TypeError as e:
    print(e)
try:
    [1] - [1]
except TypeError as e:
    print(e)
try:
    1 // 0
except ZeroDivisionError as e:
    print(e)
try:
    1.5 % 0
except ZeroDivisionError as e:
    print(e)
try:
    -"a"
except TypeError as e:
    print(e)
try:
    int(10 ** 400 * 1.0)
except OverflowError as e:
    print(e)
print("a" * 3, [0] * 2, 2 * (1,), "x" + "y", [1] + [2], (1,) + (2,))
