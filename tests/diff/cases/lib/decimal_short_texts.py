# Texts read and written the quick way (plain digits, plain notation) beside the forms that
# take the general way, and comparisons of short values with Decimals and ints.
from decimal import Decimal, getcontext, InvalidOperation, FloatOperation

D = Decimal
for t in ["0", "-0", "12.5", "-12.50", ".5", "-.5", "5.", "-5.", "007.0100", "123456789012345678",
          "1234567890123456789", "-99999999999999999999.5", "1.2.3", "--5", "-", ".", "", " 1", "1 ",
          "+5", "1_0", "1e3", "1E-7", "-0.000001", "0.0000001", "١٢.٥", "Inf", "-nan", "sNaN12", "12a",
          "0.000000", "-0E+2", "100000000000000000.0"]:
    try:
        d = D(t)
        print(repr(t), repr(d), str(d), d.as_tuple(), getcontext().flags[InvalidOperation])
    except Exception as e:
        print(repr(t), type(e).__name__)
    getcontext().clear_flags()


class Price(Decimal):
    pass


p = Price("3.50")
print(type(p).__name__, p, p + 1, type(Price("7")).__name__, type(Price("x1")).__name__ if False else "")
for v in [D("0"), D("-0.00"), D("1E+3"), D("123E-2"), D("-1.5E-5"), D("1E-6"), D("-1E-7"), D(2) ** 70,
          D("0.1") / 3, D(1) / D(8), D(1000) / 7, D(-5) / 2, D("1.5") / 4, D(10) / 4, D(0) / 5]:
    print(str(v), repr(v), v.to_eng_string())

pairs = [("1.0", "1"), ("1.00", "0.999"), ("-1", "1"), ("-0", "0"), ("0", "-0.00"), ("-2.5", "-2.50"),
         ("-2.5", "-2.4"), ("1E+20", "99999999999999999999"), ("1E-30", "0"), ("123456789012345678", "1.23456789012345678E+17"),
         ("12345678901234567890123", "12345678901234567890124"), ("NaN", "1"), ("Inf", "1E+999"), ("-Inf", "-1")]
for a, b in pairs:
    x, y = D(a), D(b)
    try:
        print(a, b, x == y, x != y, x < y, x <= y, x > y, x >= y)
    except InvalidOperation as e:
        print(a, b, "InvalidOperation")
for a, n in [("5", 5), ("5.0", 5), ("-5", -5), ("4.999", 5), ("0", 0), ("-0.0", 0), ("1E+2", 100),
             ("1E-40", 0), ("2", True), ("12", 2 ** 70), ("7", 1.5)]:
    x = D(a)
    print(a, n, x == n, x < n, x > n, x <= n, x >= n, n == x, n < x)
print(sorted([D("3.1"), D(-2), D("0.5"), 1, D("-2.00"), D("1E+1")]))
print(max(D("1.5"), D("1.50")), min(D("-0"), D("0")), sum([D("0.1")] * 10), sum([D(1), D("0.25")], D(0)))
