# decimal: the sign of zero sums, operands whose exponents lie near or far apart, coefficients
# at the edge of the precision, results at the exponent limits, rounding modes and traps under
# quantize, comparisons across exponents and special values, and the literal forms.
from decimal import (Decimal, Context, localcontext, getcontext, Inexact, Rounded, InvalidOperation,
                     Overflow, ROUND_HALF_EVEN, ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_DOWN, ROUND_UP,
                     ROUND_CEILING, ROUND_FLOOR, ROUND_05UP)
D = Decimal


def flags(ctx):
    names = sorted(k.__name__ for k, v in ctx.flags.items() if v)
    ctx.clear_flags()
    return names


for a, b in (("0", "-0"), ("-0", "-0"), ("1.5", "-1.5"), ("-1.50", "1.5"), ("0.00", "-0.0"), ("1", "-1E-50")):
    print(a, b, D(a) + D(b), D(a) - D(b), D(b) - D(a), repr(D(a) * D(b)))
with localcontext(rounding=ROUND_FLOOR):
    print(D("1.5") + D("-1.5"), D("1.5") - D("1.5"), D("-0") + D("0"))
for a, b in (("1E+40", "1"), ("1E+41", "1"), ("1E+45", "-1E-5"), ("123.456", "7E+20"), ("9" * 28, "1"),
             ("9" * 28, "0.5"), ("9" * 28, "0.4"), ("99999999999999", "1"), ("999999999999999", "1"),
             ("1E-999999", "1E+999999"), ("5E-1000007", "0")):
    print(D(a) + D(b), D(a) - D(b), D(b) * D(a), sorted(k.__name__ for k, v in getcontext().flags.items() if v))
    getcontext().clear_flags()
c = Context(prec=15, Emax=20, Emin=-20, traps=[])
for a, b in (("999999999999999", "1"), ("99999999999999.9", "0.01"), ("1E+20", "9E+20"), ("1E-20", "1E-30"),
             ("4E-34", "1"), ("123456789012345", "123456789012345"), ("1E+6", "1E+15")):
    print(c.add(D(a), D(b)), flags(c), c.multiply(D(a), D(b)), flags(c), c.subtract(D(b), D(a)), flags(c))
clamped = Context(prec=5, Emax=10, Emin=-10, clamp=1, traps=[])
print(clamped.add(D("1E+10"), D("0")), flags(clamped), clamped.multiply(D("2E+5"), D("3E+4")), flags(clamped))
modes = (ROUND_HALF_EVEN, ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_DOWN, ROUND_UP, ROUND_CEILING, ROUND_FLOOR, ROUND_05UP)
for v in ("0.125", "-0.125", "0.135", "2.5000001", "-2.4999", "0.0050", "7.045", "-7.055"):
    print(v, [str(D(v).quantize(D("0.01"), rounding=m)) for m in modes])
q = Context(prec=6, traps=[])
for v, e in (("123.456", "0.1"), ("123456.7", "1"), ("1234567", "1"), ("1.5", "1E-6"), ("0", "1E-3"), ("-0.0004", "0.001"),
             ("inf", "1"), ("inf", "-inf"), ("1", "inf"), ("nan", "1"), ("1E-30", "1E-1000010")):
    print(v, e, D(v).quantize(D(e), context=q), flags(q))
t = Context(prec=28, traps=[Inexact])
for v, e in (("1.25", "0.1"), ("1.20", "0.1")):
    try:
        print(D(v).quantize(D(e), context=t))
    except Inexact as err:
        print("Inexact trapped", type(err).__name__)
t = Context(prec=28, traps=[Rounded])
try:
    print(D("1.20").quantize(D("0.1"), context=t))
except Rounded as err:
    print("Rounded trapped", type(err).__name__)
try:
    D("123").quantize(D("1E-30"))
except InvalidOperation as err:
    print("InvalidOperation trapped", type(err).__name__)
try:
    Context(Emax=5, traps=[Overflow]).multiply(D("1E+5"), D(10))
except Overflow as err:
    print("Overflow trapped", type(err).__name__)
vals = [D(x) for x in ("1", "1.0", "-0", "0.00", "0.5", "-0.50", "1E+45", "1E-45", "-1E+3", "999.999", "1000", "inf", "-inf")]
for a in vals:
    print(a, [(a < b, a <= b, a == b, a > b, a >= b) for b in vals[:4]] + [a == b for b in vals[4:]])
print(sorted(vals), max(vals), min(vals))
print(D("nan") == D("nan"), D("nan") != D(1), D(1) == 1, D("1.0") == 1, D("0.5") < 1, 2 > D("1.99"))
try:
    print(D("nan") < D(1))
except InvalidOperation as err:
    print("InvalidOperation", type(err).__name__)
for text in ("-.5", "1.", ".5", "+1.5", "-0.000", "007.10", "1.2.3", ".", "-", "--1", "+-1", " 1.5", "1.5 ", "1_0.5",
             "1e3", "1.5E-3", "-1.5e+3", "1.x", "", "0.", "-0", "12345678901234567890.123456789"):
    with localcontext(traps=[]):
        d = D(text)
    print(repr(text), repr(d), d.as_tuple())
total = D(0)
for i in range(1, 300):
    total += D(i) / 7
    total -= D(i).quantize(D("0.001")) / 9
print(total, sum(D(i) / 3 for i in range(50)), sum([D("-0.01")] * 100, D("-0")))
pairs = (("1", "8"), ("1.00", "0.25"), ("-7", "16"), ("3", "32"), ("100", "4"), ("1E+5", "2E+2"), ("12345678901234", "7"),
         ("99999999999999", "3"), ("5", "-0.5"), ("0.000", "8"), ("1", "3"), ("2.50", "1E-3"))
for p in (28, 19, 18, 5):
    with localcontext(prec=p, traps=[]) as ctx:
        print(p, [(str(D(a) / D(b)), flags(ctx)) for a, b in pairs])
print(D(1) / 8, D(10) / 4, 7 / D(2), D("1.50") / 3, D(2) / D(-5))
ints = (0, 2, -2, 10 ** 40, -(10 ** 40), True)
for v in ("2.0", "-0", "0E+5", "1.5", "-2", "1E+50", "-1E+40", "1.000000000000000000000000000000000000000E+40"):
    print(v, [(D(v) == n, D(v) < n, D(v) <= n, D(v) > n, D(v) >= n, n < D(v)) for n in ints])
