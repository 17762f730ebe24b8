# The signals a rounding raises when a context's traps and flags change between its steps (a
# trap set or cleared, the flags cleared, contexts taken in turn, copies), and the roundings
# of coefficients on either side of 64 bits and of drops past 19 digits.
from decimal import (Decimal, Context, localcontext, getcontext, setcontext, Inexact, Rounded,
                     Subnormal, Overflow, Underflow, Clamped, InvalidOperation, DivisionByZero,
                     ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN,
                     ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_HALF_DOWN, ROUND_05UP)

MODES = [ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP,
         ROUND_HALF_DOWN, ROUND_05UP]
SIGNALS = [Inexact, Rounded, Subnormal, Overflow, Underflow, Clamped, InvalidOperation,
           DivisionByZero]


def flags(ctx):
    return "".join(s.__name__[0:3] for s in SIGNALS if ctx.flags[s])


def run(label, ctx, f):
    ctx.clear_flags()
    try:
        r = f()
        print(label, repr(r), flags(ctx))
    except Exception as e:
        print(label, type(e).__name__, flags(ctx))


D = Decimal
cent = D("0.01")

# One context, its traps changed between roundings of the same kind.
with localcontext() as ctx:
    ctx.prec = 6
    for step in range(3):
        run("mul", ctx, lambda: D("1.23456") * D("7.891"))
        run("q", ctx, lambda: D("2.345").quantize(cent, rounding=ROUND_HALF_UP))
        run("add", ctx, lambda: D("123456") + D("0.5"))
        run("div", ctx, lambda: D(1) / D(7))
        run("exact", ctx, lambda: D("1.5") * D(2))
        if step == 0:
            ctx.traps[Inexact] = True
        elif step == 1:
            ctx.traps[Inexact] = False
            ctx.traps[Rounded] = True
    ctx.traps[Rounded] = False
    run("again", ctx, lambda: D("2.345").quantize(cent))
    print("kept", flags(ctx))
    ctx.clear_flags()
    print("cleared", flags(ctx))
    run("exact quantize", ctx, lambda: D("2.34").quantize(cent))
    run("rounded quantize", ctx, lambda: D("2.349").quantize(cent))
    ctx.clear_traps()
    ctx.traps[DivisionByZero] = True
    run("traps cleared", ctx, lambda: D(2) / D(3))
    run("by zero", ctx, lambda: D(2) / D(0))

# Contexts taken in turn, with traps of their own; a copy keeps the traps but not the flags.
a = Context(prec=5, traps=[Inexact])
b = Context(prec=5, traps=[])
c = Context(prec=5, traps=[Rounded, Overflow])
for i in range(3):
    for name, ctx in (("a", a), ("b", b), ("c", c)):
        setcontext(ctx)
        run(name + str(i), ctx, lambda: D("3.14159") * D(i + 2))
        run(name + str(i) + " exact", ctx, lambda: D("3.1") * D(i + 2))
d = b.copy()
d.traps[Inexact] = True
setcontext(d)
run("copy", d, lambda: D("3.14159") * D(3))
setcontext(b)
b.clear_flags()
run("original", b, lambda: D("3.14159") * D(3))
print(flags(b), flags(d))
for ctx in (a, b, c, d):
    run("method", ctx, lambda: ctx.multiply(D("2.71828"), D(7)))
    run("quantize", ctx, lambda: ctx.quantize(D("2.71828"), D("0.01")))
setcontext(Context())

# Coefficients on either side of 2**64 and of 10**19, rounded by every mode.
values = ["18446744073709551615", "18446744073709551616", "9999999999999999999",
          "10000000000000000000", "-18446744073709551615", "18446744073709551625",
          "0.12345678901234567890", "-0.98765432109876543210", "0.50000000000000000000",
          "9223372036854775807.5", "99999999999999999999.5"]
for mode in MODES:
    ctx = Context(prec=28, rounding=mode, traps=[])
    out = []
    for v in values:
        x = D(v)
        out.append(str(x.quantize(D(1), context=ctx)))
        out.append(str(x.quantize(D("1E+5"), context=ctx)))
        out.append(str(x.quantize(D("1E+19"), context=ctx)))
    print(mode, " ".join(out), flags(ctx))
    small = Context(prec=5, rounding=mode, traps=[])
    out = [str(small.multiply(D(v), D(3))) for v in values]
    out += [str(small.add(D(v), D("0.00001"))) for v in values]
    print(mode, " ".join(out), flags(small))
