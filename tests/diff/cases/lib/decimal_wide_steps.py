# decimal at wide precisions and with long coefficients: digit counts right at powers of ten,
# exact quotients whose divisor is made of twos, fives and a short factor (and those that are
# not), sums of operands whose top digits lie far apart under every rounding, carries out of
# the top digit, trailing zeros removed by normalize and sqrt, and precisions past 100,000.
from decimal import (Decimal, Context, localcontext, ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN,
                     ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_HALF_DOWN, ROUND_05UP, MAX_PREC,
                     MAX_EMAX, MIN_EMIN)

MODES = (ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP,
         ROUND_HALF_DOWN, ROUND_05UP)


def flags(ctx):
    return "".join(k.__name__[:2] for k, v in ctx.flags.items() if v)


def digest(d):
    s = str(d)
    return "%s..%s/%d/%s" % (s[:12], s[-12:], len(s), d.adjusted() if d.is_finite() else "-")


# Coefficients at and beside powers of ten, past the lengths 128 bits hold: their digit counts
# decide roundings and adjusted exponents.
for k in (39, 40, 77, 100, 333, 1000, 2500):
    for c in (10 ** k - 1, 10 ** k, 10 ** k + 1, 2 * 10 ** k - 1, 10 ** (k - 1) * 9 + 10 ** (k - 2)):
        for prec in (k - 1, k, k + 1):
            ctx = Context(prec=prec, rounding=ROUND_HALF_EVEN)
            a = Decimal(c)
            p = ctx.multiply(a, Decimal(1))
            s = ctx.add(a, Decimal(0))
            print(k, prec, c % 1000, digest(p), digest(s), flags(ctx), a.adjusted())

# A coefficient of nines plus one unit in its last place: the carry leaves one digit too many.
for prec in (40, 200, 3000):
    ctx = Context(prec=prec, rounding=ROUND_UP)
    nines = Decimal("9" * prec)
    print(prec, digest(ctx.add(nines, Decimal("0.1"))), digest(ctx.multiply(nines, Decimal("1.0000001"))),
          flags(ctx))

# Exact quotients at wide precisions: divisors of twos, of fives, of both, with a short odd
# factor that divides the dividend or not, and quotients with more digits than the precision.
dividends = [Decimal(1), Decimal(3), Decimal("12.5"), Decimal(10) ** 40 * 7, Decimal(2) ** 200,
             Decimal(5) ** 150, Decimal("-" + "9" * 60), Decimal("1E+50"), Decimal("3E-40"),
             Decimal(21 * 2 ** 90)]
divisors = [Decimal(2), Decimal(4), Decimal(5), Decimal(25), Decimal(8), Decimal(10), Decimal(1000),
            Decimal(2) ** 100, Decimal(5) ** 90, Decimal(10) ** 45, Decimal(3), Decimal(6), Decimal(7),
            Decimal(21), Decimal(2) ** 70 * 21, Decimal("0.04"), Decimal("-1.6E+7"), Decimal(2) ** 1000]
for prec in (28, 50, 400, 2000):
    ctx = Context(prec=prec)
    for a in dividends:
        row = []
        for b in divisors:
            ctx.clear_flags()
            q = ctx.divide(a, b)
            row.append("%s:%d:%s" % (digest(q), q.as_tuple().exponent, flags(ctx)))
        print(prec, a.adjusted(), " ".join(row))
# The same at a precision where the quotient of a short divisor has room to spare.
with localcontext() as ctx:
    ctx.prec = 5000
    for a in dividends:
        print(str(a / Decimal(2) ** 1000)[:30], (a / 8).as_tuple().exponent, str(a / 6)[:20], flags(ctx))

# Sums whose operands' top digits lie apart by 0 to many places, with and without digits below
# the precision's reach, under every rounding; subtraction across a borrow.
big = Decimal(1) / Decimal(7)
tails = []
with localcontext() as c0:
    c0.prec = 300
    big = Decimal(1) / Decimal(7)
    for shift in (0, 1, 2, 3, 50, 297, 298, 299, 300, 301, 302, 305, 400, 700):
        t = Decimal(1) / Decimal(3) / Decimal(10) ** shift
        tails.append(t)
        tails.append(-t)
    tails.append(Decimal("1E-303"))
    tails.append(Decimal("-1E-303"))
    tails.append(Decimal("5E-301"))
    tails.append(Decimal("-5E-301"))
    tails.append(Decimal("0E-900"))
for mode in MODES:
    ctx = Context(prec=300, rounding=mode)
    out = []
    for t in tails:
        ctx.clear_flags()
        s = ctx.add(big, t)
        d = ctx.subtract(t, big)
        out.append("%s|%s|%s" % (str(s)[-6:], str(d)[-6:], flags(ctx)))
    print(mode, " ".join(out))
# A sum of an integer-like value and tiny ones, one below the other, as a series adds terms.
with localcontext() as ctx:
    ctx.prec = 1200
    total = Decimal(0)
    term = Decimal(1)
    for n in range(1, 400):
        term = term / n
        total += term if n % 2 else -term
    print(digest(total), flags(ctx))

# Trailing zeros: normalize, exact square roots and exact quotients at the ideal exponent.
with localcontext() as ctx:
    ctx.prec = 3000
    for v in (Decimal(10) ** 900, Decimal(2) ** 64 * Decimal(10) ** 300, Decimal("1.2300E+40"),
              Decimal(4) ** 500, Decimal(5) ** 400 * 100, Decimal("-7.000000000000000000000000000000000000000000")):
        n = v.normalize()
        r = abs(v).sqrt()
        print(digest(n), n.as_tuple().exponent, digest(r), r.as_tuple().exponent, flags(ctx))

# Precisions past 100,000 and the largest ones: products of long factors stay exact.
with localcontext() as ctx:
    ctx.prec = 150000
    f = Decimal(1)
    for i in range(1, 1500):
        f *= i
    g = f * f
    print(digest(f), digest(g), flags(ctx))
    print(digest(g / f), (g / f) == f, digest(f + Decimal("1E-50000")))
with localcontext() as ctx:
    ctx.prec = MAX_PREC
    ctx.Emax = MAX_EMAX
    ctx.Emin = MIN_EMIN
    x = Decimal(3 ** 2000)
    y = x * x * Decimal("1.5")
    print(digest(y), digest(y - x), digest(x / 8), flags(ctx))
