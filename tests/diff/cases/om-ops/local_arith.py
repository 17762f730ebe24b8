# Arithmetic and comparisons whose operands are locals and small constants, run often enough
# to reach every shape: small ints that outgrow their width, floats, bools, strs, lists and
# instances with operators, NaN, division errors, and every order of comparison.
import math


def steps(x, y):
    out = []
    out.append(x + 1)
    out.append(x - 7)
    out.append(x * 3)
    out.append(x + y)
    out.append(x * y)
    out.append(x - y)
    out.append(y - x)
    out.append(1.5 * x + y)
    return out


def orders(x, y):
    seen = []
    if x < 2:
        seen.append("lt2")
    if x >= 2:
        seen.append("ge2")
    if x == 3:
        seen.append("eq3")
    if x != 3:
        seen.append("ne3")
    if x < y:
        seen.append("lt")
    if x <= y:
        seen.append("le")
    if x > y:
        seen.append("gt")
    if not x >= y:
        seen.append("not ge")
    return seen


def divide(x, y):
    try:
        return [x / y, x // y, x % y, x ** 2, x << 2 if isinstance(x, int) else None]
    except ZeroDivisionError as e:
        return "ZeroDivisionError: " + str(e)


class Num:
    def __init__(self, v):
        self.v = v

    def __add__(self, other):
        return Num(self.v + (other.v if isinstance(other, Num) else other))

    def __sub__(self, other):
        return Num(self.v - (other.v if isinstance(other, Num) else other))

    def __mul__(self, other):
        return Num(self.v * (other.v if isinstance(other, Num) else other))

    def __rmul__(self, other):
        return Num(other * self.v)

    def __radd__(self, other):
        return Num(other + self.v)

    def __rsub__(self, other):
        return Num(other - self.v)

    def __lt__(self, other):
        return self.v < (other.v if isinstance(other, Num) else other)

    def __le__(self, other):
        return self.v <= (other.v if isinstance(other, Num) else other)

    def __gt__(self, other):
        return self.v > (other.v if isinstance(other, Num) else other)

    def __ge__(self, other):
        return self.v >= (other.v if isinstance(other, Num) else other)

    def __eq__(self, other):
        return self.v == (other.v if isinstance(other, Num) else other)

    def __ne__(self, other):
        return not self == other

    def __repr__(self):
        return "Num(%r)" % (self.v,)


values = [0, 1, 2, 3, -4, 2 ** 46, 2 ** 47 - 1, -(2 ** 47), 2 ** 47, 2 ** 70, -(2 ** 63),
          0.5, -2.25, 1e308, float("inf"), True, False, Num(5), Num(1.5)]
for x in values:
    for y in [3, -1, 0.25, 2 ** 47 - 1, True, Num(2)]:
        print(x, y, steps(x, y), orders(x, y))
for x in [7, -7, 7.5, 2 ** 60, True]:
    for y in [2, -3, 2.5] + ([0] if isinstance(x, int) else []):
        print(x, y, divide(x, y))

nan = float("nan")
r = nan * 2
print(r, math.isnan(r), orders(nan, 1.0), orders(1.0, nan), nan + 1 != nan + 1)
print(orders(1, 1.0), orders(2, 2.5), orders(2 ** 53, 2.0 ** 53), orders(-0.0, 0))


def texts(a, b):
    s = a + b
    t = a * 3
    return s, t, a < b, a == b, a + "!" if isinstance(a, str) else a + [0]


print(texts("ab", "cd"), texts([1], [2]))


def mixed_types(a):
    try:
        return a + 1
    except TypeError as e:
        return "TypeError: " + str(e)


print(mixed_types("x"), mixed_types(None), mixed_types(2.5))


def counting(n):
    total = 0
    x = 0.0
    i = 0
    while i < n:
        total = total + i
        x = x + i * 0.5
        i = i + 1
    j = n
    while 0 < j:
        j = j - 3
    return total, x, i, j


print(counting(5000), counting(0), counting(7))
