# Rounding to a context's precision where it touches the edges: a carry out of the top digit,
# overflow and Emax, subnormal results, and divisions whose scale is far from the operands'.
from decimal import Decimal, Context, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN, ROUND_CEILING, Overflow, Inexact, Rounded, Subnormal, localcontext


def run(ctx, f):
    ctx.clear_flags()
    try:
        r = f()
    except Exception as e:
        r = type(e).__name__
    return str(r), sorted(k.__name__ for k, v in ctx.flags.items() if v)


for prec in (1, 3, 5, 12):
    c = Context(prec=prec, rounding=ROUND_HALF_UP)
    print(prec, run(c, lambda: c.plus(Decimal("9" * (prec + 2)))),
          run(c, lambda: c.plus(Decimal("0." + "9" * (prec + 1)))),
          run(c, lambda: c.multiply(Decimal("99.95"), Decimal("10.001"))),
          run(c, lambda: c.add(Decimal("9" * prec), Decimal("0.5"))))

# Overflow once rounding carries into a new digit at Emax, and its trap off and on.
for trap in (False, True):
    c = Context(prec=3, Emax=5, Emin=-5, rounding=ROUND_HALF_EVEN)
    c.traps[Overflow] = trap
    print(run(c, lambda: c.plus(Decimal("999600"))), run(c, lambda: c.plus(Decimal("999400"))),
          run(c, lambda: c.multiply(Decimal("9.996"), Decimal("1E5"))))
c = Context(prec=3, Emax=5, Emin=-5, rounding=ROUND_DOWN)
print(run(c, lambda: c.plus(Decimal("9996E2"))), run(c, lambda: c.plus(Decimal("1.2345E-6"))))
c = Context(prec=3, Emax=5, Emin=-5, rounding=ROUND_CEILING, clamp=1)
print(run(c, lambda: c.plus(Decimal("1E5"))), run(c, lambda: c.plus(Decimal("1.999E-5"))))

# Divisions: a dividend much longer than the divisor, a wide precision, exact and inexact.
for prec in (3, 12, 28, 90):
    c = Context(prec=prec)
    print(prec, run(c, lambda: c.divide(Decimal("1" * 40), Decimal(7))),
          run(c, lambda: c.divide(Decimal(1), Decimal("3" * 30))),
          run(c, lambda: c.divide(Decimal(1000), Decimal(8))),
          run(c, lambda: c.divide(Decimal("12345678901234567890"), Decimal("0.0003"))))

with localcontext() as ctx:
    ctx.prec = 12
    print([str(Decimal(1000) / Decimal(i)) for i in (3, 7, 9999, 123456789, 99999999999999)])
    print(Decimal("999999999999.5") + 0, Decimal("-999999999999.5") - 0, Decimal("0.9999999999995") * 1)
