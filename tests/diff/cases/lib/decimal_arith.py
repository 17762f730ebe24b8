# decimal: context precision and rounding modes, quantize, division and remainders, signals, str/repr and format specs.
from decimal import Decimal, getcontext, localcontext, ROUND_HALF_UP, ROUND_DOWN, ROUND_CEILING, ROUND_FLOOR, ROUND_HALF_DOWN, ROUND_UP, ROUND_05UP, ROUND_HALF_EVEN, InvalidOperation, DivisionByZero, Inexact, Context
import decimal
D = Decimal
print(D("1.1") + D("2.2"), D("1.30") + D("1.20"), D(10) / D(3), D(1) / D(8), D("1.0") * D("3.00"))
print(D("-0"), D("1e5"), D("1E-7"), D("123.456e3"), D("0.000001"), D("0.0000001"), D("-1.50"))
print(repr(D(0.1)), D("inf"), D("-Infinity"), D("nan"), D("sNaN12"))
print(D(7) // D(2), D(-7) // D(2), D(7) % D(-2), D(-7) % D(2), divmod(D(7), D("2.5")))
print(D(2) ** 10, D(2) ** -2, D("1.5") ** 2, D(2).sqrt(), D(16).sqrt(), D("0.25").sqrt())
for mode in (ROUND_HALF_UP, ROUND_DOWN, ROUND_CEILING, ROUND_FLOOR, ROUND_HALF_DOWN, ROUND_UP, ROUND_05UP, ROUND_HALF_EVEN):
    print(mode, [str(D(v).quantize(D("0.1"), rounding=mode)) for v in ("2.25", "2.35", "-2.25", "2.01", "-2.09", "2.05")])
print(D("1.2345").quantize(D("1e-2")), D("123").quantize(D("1e1")), D("1.2").quantize(D("0.000")))
with localcontext() as ctx:
    ctx.prec = 5
    print(D(1) / D(7), D("123456789") + 0, D("1.23456789") * 1)
    ctx.rounding = ROUND_DOWN
    print(D(2) / D(3))
print(getcontext().prec, D(1) / D(7))
try:
    D(1) / D(0)
except DivisionByZero as e:
    print("dz", type(e).__name__, e)
try:
    D("abc")
except InvalidOperation as e:
    print("inv", type(e).__name__, e)
try:
    D("1e10").quantize(D("1e-20"))
except InvalidOperation as e:
    print("q", e)
print(D("1.5") == 1.5, D("0.1") == 0.1, D(2) == 2, hash(D(2)) == hash(2), hash(D("0.5")) == hash(0.5), D("1.0") == D("1"))
print(D("1.5") < 2, D("-1") < D("-0.5"), max(D("1"), D("1.0"), D("0.9")), sorted([D("3"), D("1.5"), D(2)]))
print(int(D("-3.7")), float(D("2.5")), round(D("2.5")), round(D("3.5")), round(D("2.675"), 2), D("7.5").__floor__(), D("-7.5").__ceil__())
print(D("1.20").normalize(), D("100").normalize(), D("0.00").normalize(), D("12.345").as_tuple(), D("1.5").as_integer_ratio())
print(D("12.34").adjusted(), D(0).is_zero(), D("-1").is_signed(), D("nan").is_nan(), D("1").is_finite())
print(format(D("1234.5678"), ".2f"), format(D("1234.5678"), ",.2f"), format(D("0.125"), ".2f"), format(D("1234.5"), ">12.1f"), format(D("0.5"), "%"), format(D("1234.5678"), ".3e"), format(D("1234.5678"), ".3g"), format(D("1.500"), ""), format(D("-12.5"), "+010.2f"))
print(f"{D('3.14159'):.3f}", f"{D('42')}", f"{D('1e3'):f}", f"{D('1E+2'):e}")
print(D("1.1").to_integral_value(), D("1.5").to_integral_value(), D("12345678901234567890123456789012345") + 0)
c = Context(prec=3)
print(c.add(D("1.234"), D("2")), c.divide(1, 3), c.power(2, 10), c.sqrt(D(2)), c)
print(D(1).exp(), D(10).ln(), D(100).log10(), D(2) ** D("0.5"), D("1e-3").log10())
print(D("1e999999") * 10 if False else "skip", -D("0"), +D("-0"), abs(D("-2.50")))
print(D((1, (3, 1, 4), -2)), D(" 12 "), D("1_000"), D(True))
print(sum([D("0.1")] * 10), D("0.1") * 3 - D("0.3"))
print(D(1).compare(D(2)), D("2.0").max(D("2")), D("10").to_eng_string(), D("1e7").to_eng_string(), D("123e-10").to_eng_string())
sign, digits, exponent = D("-1.25").as_tuple()
print(sign, digits, exponent, [n for n, d, e in [D("7").as_tuple()]])
