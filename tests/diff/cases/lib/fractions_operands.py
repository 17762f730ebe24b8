# fractions: results of every operator in lowest terms with a positive denominator, for each
# operand kind (Fraction, its subclass, int, bool, an int subclass, float), reflected operands,
# sums and reductions that start from an int, and the errors of dividing by zero.
from fractions import Fraction as F
from enum import IntEnum
import functools, operator


class Half(F):
    pass


class Level(IntEnum):
    LOW = 1
    HIGH = 3


def show(x):
    if isinstance(x, F):
        return type(x).__name__ + "(" + str(x.numerator) + "/" + str(x.denominator) + ")"
    return type(x).__name__ + ":" + repr(x)


values = [F(3, 4), F(-5, 6), F(0), F(6, -4), Half(1, 2)]
others = [F(1, 3), F(-2, 9), Half(3, 2), 2, -3, 0, True, Level.HIGH, 0.5]
ops = [("+", operator.add), ("-", operator.sub), ("*", operator.mul), ("/", operator.truediv),
       ("//", operator.floordiv), ("%", operator.mod)]
for a in values:
    for b in others:
        row = []
        for sym, op in ops:
            for x, y in ((a, b), (b, a)):
                try:
                    row.append(show(op(x, y)))
                except ZeroDivisionError as e:
                    row.append("ZeroDivisionError")
        print(show(a), show(b), " ".join(row))
        print("  cmp", a < b, a <= b, a == b, a != b, a > b, a >= b, b < a, b == a)
print(show(+Half(2, 4)), show(-Half(2, 4)), show(abs(F(-4, 6))), show(-F(0)), show(F(7, 1) * F(1, 7)))
print(show(sum([F(1, 2), F(1, 3), F(1, 6)])), show(sum(F(i, 7) for i in range(20))))
print(show(functools.reduce(operator.add, [F(i % 5, 3) for i in range(50)], F(0))))
print(show(F(10 ** 30, 3) * F(3, 10 ** 29)), show(F(-1, 10 ** 20) - F(1, 10 ** 20)))
print(hash(F(3, 6) + F(1, 2)) == hash(1), {F(1, 2) + F(1, 4): "k"}[F(3, 4)])
for expr in (lambda: F(1, 2) / F(0), lambda: F(1, 2) / 0, lambda: 1 / F(0), lambda: F(-3, 4) / F(0, 5)):
    try:
        expr()
    except ZeroDivisionError as e:
        print("ZeroDivisionError", e)
for expr in (lambda: F(0) / F(0), lambda: F(-7, 3) / 0, lambda: 0 / F(0), lambda: -5 / F(0)):
    try:
        expr()
    except ZeroDivisionError as e:
        print("ZeroDivisionError", e)
