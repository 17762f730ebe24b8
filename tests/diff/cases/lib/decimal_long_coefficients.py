# decimal: coefficients of 19 to 40 digits, around the width where steps stop being exact in
# 128 bits: products, sums, quotients, quantizations, comparisons and texts, under precisions
# up to and past that width, with the flags each rounding sets.
from decimal import (Decimal, Context, Inexact, Rounded, localcontext, ROUND_DOWN, ROUND_HALF_UP,
                     ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_HALF_DOWN,
                     ROUND_05UP)

long_values = [
    Decimal("0.003750000000000000000000000000"),
    Decimal("-9999999999999999999.999999999"),
    Decimal("99999999999999999999999999999999999999"),
    Decimal("-99999999999999999999999999999999999999"),
    Decimal("100000000000000000000000000000000000000"),
    Decimal("3.4028236692093846346337460743176821145"),
    Decimal("0.0000000000000000000000000000000000001"),
    Decimal("5000000000000000000000000000000000000.5"),
    Decimal("12.34"),
    Decimal(7),
]


def flags(ctx):
    return "".join(k.__name__[:2] for k, v in ctx.flags.items() if v)


for prec in (9, 28, 38, 39):
    for mode in ((ROUND_HALF_EVEN, ROUND_05UP) if prec == 28 else (ROUND_UP,)):
        ctx = Context(prec=prec, rounding=mode)
        rows = []
        for a in long_values:
            row = [str(ctx.plus(a))]
            for b in long_values:
                ctx.clear_flags()
                row.append(str(ctx.multiply(a, b)))
                row.append(str(ctx.add(a, b)))
                row.append(str(ctx.subtract(a, b)))
                if b:
                    row.append(str(ctx.divide(a, b)))
                row.append(flags(ctx))
                row.append(str(a.compare(b)) + repr(a < b) + repr(a == b))
            rows.append(" ".join(row))
        print(prec, mode, *rows, sep="\n")

# Quantize of long coefficients, under the step's own rounding and the context's, and where
# the result would need more digits than the precision.
for prec in (28, 38, 40):
    ctx = Context(prec=prec)
    for a in long_values:
        row = []
        for q in ("0.01", "1E+3", "1E-30"):
            for mode in (None, ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_CEILING, ROUND_FLOOR):
                ctx.clear_flags()
                try:
                    row.append(str(a.quantize(Decimal(q), rounding=mode, context=ctx)) + flags(ctx))
                except Exception as e:
                    row.append(type(e).__name__)
        print(prec, a, " ".join(row))

# The ordinary operators under the current context, as a ledger uses them.
with localcontext() as ctx:
    ctx.prec = 28
    rate = Decimal("4.6") / Decimal(12) / Decimal(100)
    balance = Decimal("100000.00")
    for _ in range(5):
        interest = (balance * rate).quantize(Decimal("0.01"), ROUND_HALF_EVEN)
        balance = balance + interest - Decimal("506.69")
        print(rate, balance * rate, interest, balance, balance > rate, balance != 0, rate * 3)
    print(sorted(k.__name__ for k, v in ctx.flags.items() if v))
    ctx.traps[Inexact] = True
    for step in (lambda: balance * rate, lambda: (balance * rate).quantize(Decimal("0.01")),
                 lambda: rate + Decimal("1E-40"), lambda: rate / 7):
        try:
            print(step())
        except Inexact as e:
            print("Inexact", type(e).__name__)
    ctx.traps[Inexact] = False
    ctx.traps[Rounded] = True
    for step in (lambda: rate * Decimal("1.0"), lambda: Decimal("12345678901234567890123456789") + 0):
        try:
            print(step())
        except Rounded as e:
            print("Rounded", type(e).__name__)


class Money(Decimal):
    pass


m = Money("123456789012345678901234.5678")
print(type(m * Decimal(2)).__name__, m * Decimal(2), type(m + m).__name__, m + m,
      type(Decimal(2) * m).__name__, type(m.quantize(Decimal("0.1"))).__name__,
      m.quantize(Decimal("0.1")), m / 3, m == Decimal("123456789012345678901234.5678"))

# Mixed Decimal and int operands, either way round, and the sum() of Decimals from 0.
ints = [0, 1, -1, 3, -7, 12, 10 ** 17, -(2 ** 62), 2 ** 64, True]
with localcontext() as ctx:
    ctx.prec = 28
    for a in [Decimal("0.003833333333333333333333333333"), Decimal("-2.50"), Decimal(0), Decimal("-0"),
              Decimal("1E+5"), Decimal("9999999999999999999999999999"), Money("1.5"), Decimal("NaN"),
              Decimal("-Infinity")]:
        row = []
        for n in ints:
            for step in (lambda: a * n, lambda: n * a, lambda: a + n, lambda: n + a, lambda: a - n,
                         lambda: n - a, lambda: a != n):
                ctx.clear_flags()
                try:
                    r = step()
                    row.append(str(r) + type(r).__name__[0] + flags(ctx))
                except ArithmeticError as e:
                    row.append(type(e).__name__)
        print(" ".join(row))
    print(sum([Decimal("0.1")] * 10), type(sum([Money("0.5")] * 3)).__name__, sum([Decimal("1E+30"), Decimal(1)], 0))

# Precisions past that width and coefficients of 40 to 90 digits: the series, powers and
# comparisons that long working precisions are used for.
wide_values = [
    Decimal("3.14159265358979323846264338327950288419716939937510582097494"),
    Decimal("-2.718281828459045235360287471352662497757247093699959574966967627724"),
    Decimal("123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"),
    Decimal("0.000000000000000000000000000000000000000000001"),
    Decimal("99999999999999999999999999999999999999999999999999999999999999"),
    Decimal("-5000000000000000000000000000000000000000000000000000000000000.5"),
    Decimal("1E-70"),
    Decimal(3),
]
for prec in (45, 62, 80):
    for mode in (ROUND_HALF_EVEN, ROUND_FLOOR, ROUND_HALF_DOWN, ROUND_05UP):
        ctx = Context(prec=prec, rounding=mode)
        rows = []
        for a in wide_values:
            row = [str(ctx.plus(a))]
            for b in wide_values + [7, -3, 0]:
                ctx.clear_flags()
                row.append(str(ctx.multiply(a, b)))
                row.append(str(ctx.add(a, b)))
                row.append(str(ctx.subtract(a, b)))
                if b:
                    row.append(str(ctx.divide(a, b)))
                row.append(flags(ctx))
                row.append(repr(a < b) + repr(a == b) + repr(a >= b) + repr(a != b))
            rows.append(" ".join(row))
        print(prec, mode, *rows, sep="\n")


def pi_digits(prec):
    with localcontext() as ctx:
        ctx.prec = prec + 2
        lasts, t, s, n, na, d, da = 0, Decimal(3), 3, 1, 0, 0, 24
        while s != lasts:
            lasts = s
            n, na = n + na, na + 8
            d, da = d + da, da + 32
            t = (t * n) / d
            s += t
        ctx.prec = prec
        return +s, sorted(k.__name__ for k, v in ctx.flags.items() if v)


for prec in (30, 50, 100):
    print(pi_digits(prec))
with localcontext() as ctx:
    for prec in (28, 40, 60):
        ctx.prec = prec
        rate = Decimal("4.6") / Decimal(12) / Decimal(100)
        print((1 + rate) ** -360, (1 + rate) ** 360, (1 + rate) ** -30, Decimal("1.5") ** -3, Decimal(-2) ** -63)
    ctx.prec = 50
    ctx.traps[Inexact] = True
    for step in (lambda: wide_values[0] * wide_values[1], lambda: wide_values[0] / 7, lambda: wide_values[0] + Decimal("1E-60"),
                 lambda: wide_values[4] * 1, lambda: wide_values[2] / wide_values[2]):
        try:
            print(step())
        except Inexact as e:
            print("Inexact", type(e).__name__)

# An operand far below the other, past any exact sum: it only decides the rounding, and must
# never carry through the other's trailing nines.
for prec in (9, 28, 45):
    row = []
    for mode in (ROUND_HALF_EVEN, ROUND_FLOOR, ROUND_CEILING, ROUND_DOWN, ROUND_UP, ROUND_05UP):
        ctx = Context(prec=prec, rounding=mode)
        for big in ("9" * (prec + 5), "9" * prec, "-" + "9" * (prec + 17), "1" + "0" * (prec + 3), "99999.99999"):
            for small in ("1E-300", "-1E-300", "5E-250", "-9.99E-400"):
                ctx.clear_flags()
                row.append(str(ctx.add(Decimal(big), Decimal(small))) + flags(ctx))
                row.append(str(ctx.subtract(Decimal(small), Decimal(big))))
    print(prec, " ".join(row))
