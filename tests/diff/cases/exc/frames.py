# Exceptions raised several calls down, caught higher up; re-raise and nested handlers.
def level3(x):
    if x < 0:
        raise ValueError("negative: " + str(x))
    return 100 // x


def level2(x):
    return level3(x) + 1


def level1(x):
    try:
        return level2(x)
    except ZeroDivisionError:
        return "zero"


for x in [5, 0, -2]:
    try:
        print(level1(x))
    except ValueError as e:
        print("ValueError", e)


def reraiser():
    try:
        level3(-1)
    except ValueError:
        print("seen once")
        raise


try:
    reraiser()
except ValueError as e:
    print("seen twice", e)

try:
    try:
        {}["missing"]
    except KeyError as e:
        print("KeyError", e)
        [][1]
except IndexError as e:
    print("IndexError", e)


def depth(n):
    if n == 0:
        raise RuntimeError("bottom")
    return depth(n - 1)


try:
    depth(200)
except RuntimeError as e:
    print(e)
