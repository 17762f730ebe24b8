# Products, sums, quotients and quantizations of short finite values, which take the quick
# way, next to the neighbours that must not: carries at the precision, every rounding mode on
# ties, negative zeros, the exponent limits, long coefficients, traps and the flags raised.
from decimal import (Decimal, Context, localcontext, getcontext, Inexact, Rounded, Subnormal,
                     Overflow, Underflow, Clamped, InvalidOperation, DivisionByZero,
                     ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR,
                     ROUND_UP, ROUND_HALF_DOWN, ROUND_05UP)

MODES = [ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP,
         ROUND_HALF_DOWN, ROUND_05UP]
SIGNALS = [Inexact, Rounded, Subnormal, Overflow, Underflow, Clamped, InvalidOperation,
           DivisionByZero]


def flags(ctx):
    return "".join(s.__name__[0:3] for s in SIGNALS if ctx.flags[s])


def show(label, f):
    ctx = getcontext()
    ctx.clear_flags()
    try:
        r = f()
        print(label, repr(r), flags(ctx))
    except Exception as e:
        print(label, type(e).__name__, flags(ctx))


D = Decimal
with localcontext() as ctx:
    ctx.prec = 5
    ctx.traps[Inexact] = False
    for mode in MODES:
        ctx.rounding = mode
        for a, b in [("1.0005", "1"), ("99999", "0.5"), ("-99999", "-0.5"), ("123.455", "1"),
                     ("1234.25", "-2"), ("99995", "1"), ("-0.000015", "1000"), ("5", "3")]:
            show(mode + " mul " + a + "*" + b, lambda: D(a) * D(b))
            show(mode + " add " + a + "+" + b, lambda: D(a) + D(b))
            show(mode + " sub " + a + "-" + b, lambda: D(a) - D(b))
            show(mode + " div " + a + "/" + b, lambda: D(a) / D(b))
        for v in ["2.345", "-2.345", "2.355", "-2.355", "0.005", "-0.005", "9.995", "-9.995",
                  "1.2501", "7.0"]:
            show(mode + " quantize " + v, lambda: D(v).quantize(D("0.01")))
            show(mode + " quantize arg " + v, lambda: D(v).quantize(D("1E-1"), rounding=ROUND_HALF_DOWN))

# Zeros and signs: the quick way leaves zero results to the general rules.
for a, b in [("0", "-0"), ("-0", "-0"), ("1.5", "-1.5"), ("-0.00", "5"), ("0E+3", "2.5")]:
    show("zero " + a + "," + b, lambda: (D(a) + D(b), D(a) - D(b), D(a) * D(b), D(a).quantize(D("0.1"))))
with localcontext() as ctx:
    ctx.rounding = ROUND_FLOOR
    show("floor zero", lambda: (D("1.5") - D("1.5"), D("-2") + D("2")))

# Exponent limits: results near Emin and Emax, subnormal, overflow and clamping.
with localcontext(Context(prec=6, Emin=-10, Emax=10, traps=[])) as ctx:
    for a, b in [("1E-5", "1E-5"), ("1E-6", "1E-5"), ("9.99999E+5", "1E+5"), ("9.999999E+5", "1E+5"),
                 ("123456", "1E+5"), ("1.5E-10", "1"), ("1.23456E-9", "0.1")]:
        show("limits mul " + a + "*" + b, lambda: D(a) * D(b))
        show("limits div " + a + "/" + b, lambda: D(a) / D(b))
        show("limits add " + a + "+" + b, lambda: D(a) + D(b))
    show("limits quantize tiny", lambda: D("1.5").quantize(D("1E-15")))
    show("limits quantize sub", lambda: D("0.000000000123").quantize(D("1E-15")))
    show("limits quantize big", lambda: D("123").quantize(D("1E+11")))
    ctx.clamp = 1
    show("clamp mul", lambda: D("1E+3") * D("1E+2"))
    show("clamp add", lambda: D("1E+5") + D("1E+5"))
    show("clamp div", lambda: D("1E+10") / D("1"))
with localcontext(Context(prec=6, Emin=-10, Emax=10)) as ctx:
    show("overflow trapped", lambda: D("9E+9") * D("10"))
    show("underflow", lambda: D("1E-9") * D("1E-9"))

# Long coefficients: past 14, 18 and 38 digits, and precisions past 38 digits.
for prec in (9, 18, 28, 38, 40, 60):
    with localcontext() as ctx:
        ctx.prec = prec
        for a, b in [("123456789012345678", "987654321"), ("9999999999999999999", "9999999999999999999"),
                     ("12345678901234567890123456789", "3"), ("1", "7"), ("2", "3"), ("1000", "7"),
                     ("0.1", "3"), ("12.5", "0.08"), ("99999999999999999999999999999999999999", "1")]:
            show(str(prec) + " " + a + "*" + b, lambda: D(a) * D(b))
            show(str(prec) + " " + a + "+" + b, lambda: D(a) + D(b))
            show(str(prec) + " " + a + "-" + b, lambda: D(b) - D(a))
            show(str(prec) + " " + a + "/" + b, lambda: D(a) / D(b))
        show(str(prec) + " quantize long", lambda: D("1234567890123456789.987654321").quantize(D("0.01")))
        show(str(prec) + " quantize exact", lambda: D("12.5").quantize(D("1E-20")))

# Far exponents: sums whose exact form is long take the general way.
show("far add", lambda: (D("1E+50") + D("1E-50"), D("1E-30") + D("7"), D("5") - D("1E+20")))

# Traps on the two rounding signals: the step raises, with the flag set.
with localcontext() as ctx:
    ctx.prec = 4
    ctx.traps[Inexact] = True
    show("trap inexact mul", lambda: D("1.2345") * D("1"))
    show("trap inexact exact", lambda: D("1.2340") * D("1"))
    show("trap inexact quantize", lambda: D("1.25").quantize(D("0.1")))
    show("trap inexact div", lambda: D("1") / D("3"))
    ctx.traps[Inexact] = False
    ctx.traps[Rounded] = True
    show("trap rounded mul", lambda: D("1.2340") * D("1"))
    show("trap rounded quantize", lambda: D("1.20").quantize(D("0.1")))
    show("trap rounded add", lambda: D("1.2") + D("1.2"))

# Explicit contexts and context methods use the same steps.
c = Context(prec=3, rounding=ROUND_UP, traps=[])
show("ctx add", lambda: (c.add(D("1.001"), D("2")), c.multiply(D("1.11"), D("1.11")),
                         c.divide(D("2"), D("3")), c.quantize(D("2.221"), D("0.01")), flags(c)))

# Subclasses: results are plain Decimals.
class Money(Decimal):
    pass


m = Money("2.50")
show("subclass", lambda: [type(x).__name__ for x in (m * m, m + D(1), D(1) - m, m / D(2), m.quantize(D("0.1")))])
show("exact text", lambda: [str(x) for x in (D("1.10") * D("2"), D("1.10") + D("0.90"), D("10") / D("4"),
                                             D("1E+2") * D("1E+3"), D("100") / D("1E+1"), D("7.000") / D("7"))])
