# numbers: the built-in and library number types in the numeric tower, and register().
import numbers
from fractions import Fraction
from decimal import Decimal
cases = [3, True, 2.5, 1j, Fraction(1, 3), Decimal("1.5"), "x"]
for v in cases:
    print(type(v).__name__, [isinstance(v, k) for k in (numbers.Number, numbers.Complex, numbers.Real, numbers.Rational, numbers.Integral)])
print(issubclass(Fraction, numbers.Rational), issubclass(float, numbers.Integral), issubclass(int, numbers.Complex))
@numbers.Integral.register
class Tick:
    pass
print(isinstance(Tick(), numbers.Integral), isinstance(Tick(), numbers.Number))
