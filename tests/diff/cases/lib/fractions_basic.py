# fractions: exact arithmetic mixed with ints and floats, parsing, comparisons, rounding, limit_denominator and errors.
from fractions import Fraction
F = Fraction
import math
print(F(3, 4) + F(1, 4), F(1, 3) - F(1, 2), F(2, 3) * F(3, 4), F(1, 2) / F(1, 4), F(-7, 2) // 2, F(7, 2) % F(2, 3))
print(F("1.25"), F(" -3/4 "), F("1e3"), F("2.5e-2"), F(0.75), F(-6, -4), F(6, -4), repr(F(10, 5)))
print(F(1, 2) + 1, 1 - F(1, 3), F(1, 2) + 0.25, 2 ** F(2), F(2, 3) ** 2, F(2, 3) ** -2, F(4) ** F(1, 2))
print(F(1, 3) < F(1, 2), F(1, 2) == 0.5, F(1, 2) > 0.4, F(5) == 5, sorted([F(1, 2), F(1, 3), F(2, 3)]), max(F(1), 0.5))
print(int(F(-7, 2)), math.floor(F(-7, 2)), math.ceil(F(-7, 2)), round(F(5, 2)), round(F(7, 2)), round(F(1234, 100), 1), float(F(1, 8)))
print(F(math.pi).limit_denominator(100), F("3.14159").limit_denominator(1000), F(1, 3).as_integer_ratio(), F(6, 3).denominator)
print(F.from_float(0.1), F.from_decimal(__import__("decimal").Decimal("1.1")) if False else "", abs(F(-1, 2)), -F(1, 2), bool(F(0)))
print(hash(F(2)) == hash(2), hash(F(1, 2)) == hash(0.5), len({F(1, 2), F(2, 4)}), F(1, 2).numerator, F(1, 2).denominator)
print(f"{float(F(1, 3)):.4f}", f"{F(1, 3)}", str(F(-1, 3)), divmod(F(7, 2), 1))
for bad in ("abc", "1/0", "1.2.3", "", "3/"):
    try:
        F(bad)
    except (ValueError, ZeroDivisionError) as e:
        print(type(e).__name__, e)
try:
    F(1, 0)
except ZeroDivisionError as e:
    print("zde", e)
try:
    F(1.5, 2)
except TypeError as e:
    print("te", e)
