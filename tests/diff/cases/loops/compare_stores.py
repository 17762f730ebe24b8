# A comparison whose answer is stored in a local: small ints and floats answer at once, every
# other operand (bools, texts, big integers, instances, None) compares as it always does.
nan = float("nan")


def stored(a, b):
    flag = [a]  # the old value, a list, is released by the first store
    out = []
    flag = a < b
    out.append(flag)
    flag = a <= b
    out.append(flag)
    flag = a == b
    out.append(flag)
    flag = a != b
    out.append(flag)
    flag = a > b
    out.append(flag)
    flag = a >= b
    out.append(flag)
    return out


for a, b in [(1, 2), (2, 2), (-3, 2.5), (2.0, 2), (nan, 1), (1, nan), (True, 1), (False, 0.5),
             ("ab", "b"), (2 ** 70, 2 ** 70 + 1), (-(2 ** 64), 3), ((1, 2), (1, 3))]:
    print(a, b, stored(a, b))

print([x > 2 for x in [1, 5, 2.5, -1]], [p % 2 == 0 for p in range(5)], all(x < 10 for x in [1, 2, 9.5]))


class Odd:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        if self.v == 3:
            raise ValueError("no order for 3")
        return self.v < other


for items in ([1, Odd(2), 3.5], [1, Odd(3), 5]):
    try:
        print([x < 3 for x in items])
    except ValueError as e:
        print("ValueError", e)
try:
    print([x < 3 for x in [1, None]])
except TypeError as e:
    print("TypeError", e)
