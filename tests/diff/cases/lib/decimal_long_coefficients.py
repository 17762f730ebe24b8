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
