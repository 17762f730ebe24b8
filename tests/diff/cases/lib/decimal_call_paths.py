# decimal: the arithmetic, comparisons, quantize, text and construction reached through every
# way of calling them (operators, reflected and in-place ones, keyword and positional method
# calls, the dunders called directly with a context, builtins that call them), before any
# getcontext() and under changed contexts, with the results, flags and traps each path gives.
import functools
from decimal import (Decimal, Context, Inexact, Rounded, Overflow, InvalidOperation, DivisionByZero,
                     localcontext, getcontext, setcontext, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN,
                     ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_HALF_DOWN, ROUND_05UP)

# First steps of the program, before anything has asked for the current context.
print(Decimal("1.10") * Decimal(3), Decimal("2.5") + 1, Decimal(7) - Decimal("0.5"), Decimal(1) / Decimal(3))
print(Decimal("1.005").quantize(Decimal("0.01")), Decimal("2") > 1, str(Decimal("-0.000001")))
print(getcontext().flags[Inexact], getcontext().flags[Rounded], getcontext().prec)


class Money(Decimal):
    pass


a, b, cent = Decimal("12.345"), Decimal("-0.5"), Decimal("0.01")
m = Money("3.30")
for x, y in ((a, b), (b, a), (a, 3), (3, a), (m, a), (a, m), (m, 2), (2, m), (Decimal("-0"), Decimal("0.00"))):
    print(repr(x + y), repr(x - y), repr(x * y), repr(x / y) if y else "-",
          x < y, x <= y, x > y, x >= y, x == y, x != y)
t = Decimal("1.5")
t += Decimal("2.25")
t -= 1
t *= Decimal("-2")
t /= 4
print(repr(t), repr(True + Decimal(1)), repr(Decimal(1) * False))

# The dunders called directly, and through a bound method.
tiny = Context(prec=3, rounding=ROUND_DOWN)
add = a.__add__
print(Decimal.__add__(a, b), a.__mul__(a), add(1), Decimal.__truediv__(a, 7), a.__lt__(b), a.__eq__(a),
      Decimal.__str__(a), Decimal.__mul__(a, 2.5), a.__sub__("1"))

# quantize by every binding: positional rounding, keyword rounding and context, an int exp.
modes = (ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_HALF_DOWN, ROUND_05UP)
for v in (Decimal("2.345"), Decimal("-2.345"), Decimal("2.355"), Decimal("-0.005"), Decimal("0.0450")):
    print([str(v.quantize(cent, r)) for r in modes], v.quantize(cent, rounding=ROUND_HALF_UP),
          v.quantize(Decimal("1E-1"), context=tiny), v.quantize(exp=cent, rounding=ROUND_DOWN, context=tiny),
          v.quantize(1), v.quantize(cent, None, tiny))
print(tiny.flags[Inexact], tiny.flags[Rounded])
strict = Context(traps=[Inexact])
try:
    Decimal("1.005").quantize(cent, rounding=ROUND_HALF_UP, context=strict)
except Inexact as e:
    print("trapped", type(e).__name__)
print(Decimal("1.000").quantize(cent, context=strict), strict.flags[Rounded])

# Builtins and library calls that reach the methods natively.
vals = [Decimal(i) / 7 for i in range(-5, 6)] + [Decimal("1E+2"), Decimal("-0.0")]
print(sum(vals, Decimal(0)), sorted(vals)[:3], max(vals), min(vals), functools.reduce(Decimal.__add__, vals))
print(list(map(Decimal, ["1.5", "-0", "7", "1e3", " 2 ", "3_0", "٣.5"])), list(map(str, vals[:4])))
print(list(map(Decimal, [0, -7, 10 ** 20, -(2 ** 63), True])), Decimal("-12.500"), Money(5), type(Money(5)).__name__)


class Text(str):
    pass


print(repr(Decimal(Text("4.50"))), repr(Money("0.10")), type(Money("0.10") + 1).__name__)

# Changed contexts: precision, rounding, exponent limits and traps seen by the operators.
with localcontext() as ctx:
    ctx.prec = 5
    ctx.rounding = ROUND_CEILING
    print(a * a, a / 7, a + Decimal("0.000001"), Decimal(123456) * 10, Decimal("-1") / 3)
    ctx.Emax, ctx.Emin = 6, -6
    print(Decimal("0.000001") * Decimal("0.1"), ctx.flags[Inexact])
    for step in (lambda: Decimal(999999) * 10, lambda: Decimal(1) / 0, lambda: Decimal("9.9E+6") + 1):
        try:
            print(step())
        except (Overflow, DivisionByZero, InvalidOperation) as e:
            print(type(e).__name__)
    ctx.traps[Inexact] = True
    try:
        print(Decimal(2) / 3)
    except Inexact:
        print("inexact trapped")
    print(Decimal(1) / 4, Decimal(10) * Decimal("0.5"))
    ctx.clamp = 1
    print(Decimal(12) * Decimal(1000), Decimal("1E+2") * 10000)
with localcontext(prec=50):
    print(Decimal(1) / 7, Decimal(2) ** Decimal("0.5"))

# Specials go the general way through the same calls.
nan, inf = Decimal("NaN"), Decimal("-Infinity")
print(repr(inf * 2), repr(inf + inf), repr(nan + 1), inf < 0, nan == nan, str(inf), Decimal("sNaN").is_snan())
for step in (lambda: nan < 1, lambda: inf + -inf, lambda: Decimal("sNaN") * 1):
    try:
        print(step())
    except InvalidOperation:
        print("InvalidOperation")
setcontext(Context(prec=4, rounding=ROUND_HALF_DOWN))
print(a * a, a.quantize(cent), Decimal(2) / 3, sum(vals, Decimal(0)))

# The same sites run again and again, as a loop's do once their caches hold the methods.
rows = []
for i in range(6):
    x, y = Decimal(i) - 2, Decimal("0.5") * i
    rows.append((str(x * y), str(x + y), str(x - y), str(x / 3), x < y, x <= y, x > y, x >= y, x == y,
                 str(x.quantize(cent)), str(Decimal(str(x))), str(y.quantize(cent, rounding=ROUND_UP))))
print(rows)

# Exact quotients whose scaling leaves from none to all of the precision's zeros to drop, and
# ideal exponents above and below the result's.
for prec in (3, 12, 28, 38):
    with localcontext(prec=prec):
        print(prec, [str(Decimal(n) / dv) for n in (1, 10, 1000, 12345678, 10 ** 20, 7 * 10 ** 15, Decimal("2.50"))
                     for dv in (1, 2, 8, 16, 5, 3, Decimal("0.001"), Decimal("1E+5"), Decimal("0.2"), 1024)])

# Formatting: the plain and fixed-point format texts through format(), f-strings and str.format, under
# each rounding, with carries, signs of zero, long and exponent forms, and the format texts and
# values the general formatting keeps.
fvals = [Decimal(s) for s in ("2.345", "-2.345", "0.005", "-0.005", "9.995", "-0", "0.000", "1E+3", "-12.5E-7",
                              "123456789.987654321", "0.1234567", "7", "1E-7", "-0.00001", "5E+30")]
fvals.append(Decimal(10) ** 40 + Decimal("0.5"))
formats = ("", ".2f", ".0f", ".3F", ".12f", ".40f", "10.2f", ",.2f", "+.2f", ".2", ".2e", ".2%", "f")
for r in modes:
    with localcontext(rounding=r):
        print(r, [format(v, sp) for v in fvals for sp in formats[:4]])
print([f"{v}|{v:.2f}|{v:.1F}|{v:>12.3f}" for v in fvals + [nan, inf, Decimal("sNaN")]])
print(["{:.2f} {} {:.0f}".format(v, v, v) for v in fvals], [format(v, sp) for v in fvals[:4] for sp in formats[4:]])
with localcontext(prec=3, capitals=0):
    print([format(v, sp) for v in fvals[5:10] for sp in ("", ".2f")])
for bad in (".f", ".2x", "..2f"):
    try:
        format(Decimal(1), bad)
    except ValueError as e:
        print("ValueError", e)

# A subclass's own methods are its own: the module's shortcuts stay with the module's methods.
class Odd(Decimal):
    def __mul__(self, other):
        return "odd"

    def __lt__(self, other):
        return "less?"

    def __str__(self):
        return "Odd"

    def quantize(self, exp, rounding=None, context=None):
        return ("q", rounding)


o = Odd("1.5")
print([o * 2 for _ in range(3)], [o < Decimal(1) for _ in range(3)], str(o), o.quantize(cent, rounding=ROUND_UP),
      repr(o + 1), repr(Decimal(2) * o), o.__mul__(o), Decimal.__mul__(o, o), sorted([Decimal(3), Decimal(1)]))
