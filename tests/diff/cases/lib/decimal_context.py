# decimal: results under a small context (flags, overflow, subnormals), quantize and sqrt, powers, format specs, localcontext, trapped signals.
from decimal import Decimal, Context, localcontext, getcontext, DecimalException, ROUND_HALF_UP, ROUND_FLOOR, ROUND_UP
c = Context(prec=5, Emax=10, Emin=-10, traps=[])
for op in ("add", "multiply", "divide"):
    for a, b in (("99999", "1"), ("1e10", "10"), ("1e-10", "1e-5"), ("12345.6789", "1"), ("-0", "0"), ("9.9999e10", "9")):
        r = getattr(c, op)(Decimal(a), Decimal(b))
        print(op, a, b, r, sorted(k.__name__ for k, v in c.flags.items() if v))
        c.clear_flags()
print(c.create_decimal("1.234567"), c.create_decimal("inf"), Context(prec=3).create_decimal_from_float(0.1))
print(Decimal("1.2345").quantize(Decimal("0.01"), rounding=ROUND_HALF_UP), Decimal("-0.5").quantize(Decimal("1")), Decimal("0.000").quantize(Decimal("1e2")))
print(Decimal(3).sqrt(Context(prec=50)), Decimal("1e-100").sqrt(), Decimal("0.0").sqrt(), Decimal("100").sqrt())
print(Decimal(10) ** 20, Decimal("1.1") ** 30, Decimal(2) ** Decimal(100), Decimal("0.5") ** -3)
print(Decimal("123.456").to_integral_exact(rounding=ROUND_FLOOR), Decimal("1E+3").to_integral_value(), Decimal("-7.5") % 2, Decimal("7.5").remainder_near(2))
print(Decimal("1.0").compare_total(Decimal("1.00")), Decimal("nan").compare(1), Decimal(5).max(Decimal("nan")), Decimal("-0").copy_abs(), Decimal(3).copy_sign(Decimal(-1)))
print(Decimal("2.5").fma(2, 1), Decimal(1234).scaleb(-2), Decimal("1e5").logb(), Decimal("12.30").number_class(), Decimal("-inf").number_class())
print([format(Decimal("1234567.891"), s) for s in ("", ",", ".1f", ".0f", "e", ".2E", "g", ".10g", "%", ".1%", ">15", "<15,.2f", "^15", "015.3f", " .2f", "+")])
print([format(Decimal(x), ".3g") for x in ("0.0001234", "123456", "0", "-0.00", "1E+7")])
print(Decimal("0.1") + Decimal("0.2") == Decimal("0.3"), Decimal(1) / 3 * 3, +Decimal("1.23456789012345678901234567890"))
print(str(Decimal("-1E-7")), str(Decimal("1.000E+5")), repr(Decimal("0E-10")), Decimal("0E+3"), Decimal("12E-2"))
with localcontext(prec=4, rounding=ROUND_UP) as ctx:
    print(Decimal(1) / 7, ctx.prec)
print(getcontext().rounding, Decimal(1) / 7)
try:
    with localcontext(bogus=1):
        pass
except TypeError as e:
    print("TypeError", e)
for bad in (lambda: Decimal("1") / 0, lambda: Decimal(0) / 0, lambda: Decimal("inf") - Decimal("inf"), lambda: Decimal("nan") < 1, lambda: Decimal(10) // Decimal("0.0000000000000000000000000001")):
    try:
        print(bad())
    except DecimalException as e:
        print(type(e).__name__, e)
print(Decimal("1.5").__round__(), round(Decimal("-2.5")), round(Decimal("1234.5678"), -2), round(Decimal("1234.5678"), 2))
print(Decimal("3.14") == 3.14, Decimal(1) < 1.5, Decimal("1.5") == Decimal("1.50"), Decimal(1) != Decimal("nan"))
print(Decimal(12).__hash__() == hash(12), Decimal("12.0").__hash__() == hash(12), float(Decimal("1e400")) if False else float(Decimal("1.5e3")), int(Decimal("1e30")))
try:
    format(Decimal(1), "_")
except ValueError as e:
    print("ValueError", e)
