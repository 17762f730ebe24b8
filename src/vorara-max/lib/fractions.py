# Rational numbers: Fraction, exact arithmetic on a numerator and a positive denominator kept in
# lowest terms. Mixed with floats the result is a float, with complex numbers a complex.

import math
import numbers

__all__ = ["Fraction"]

_HASH_MODULUS = 2305843009213693951
_HASH_INF = 314159


def _parse_fraction_text(text):
    s = text.strip().replace("_", "")
    if not s:
        return None
    sign = 1
    if s[0] in "+-":
        if s[0] == "-":
            sign = -1
        s = s[1:]
    if "/" in s:
        num, _, den = s.partition("/")
        if not num.isdigit() or not den.strip().isdigit() or den != den.strip():
            return None
        return (sign * int(num), int(den))
    mant = s
    exp = 0
    for mark in ("e", "E"):
        if mark in s:
            mant, _, e = s.partition(mark)
            body = e[1:] if e[:1] in "+-" else e
            if not body.isdigit():
                return None
            exp = int(e)
            break
    if "." in mant:
        whole, _, frac = mant.partition(".")
    else:
        whole, frac = mant, ""
    if (whole and not whole.isdigit()) or (frac and not frac.isdigit()) or not (whole or frac):
        return None
    n = int(whole + frac) if (whole + frac) else 0
    d = 10 ** len(frac)
    if exp >= 0:
        n = n * 10 ** exp
    else:
        d = d * 10 ** (-exp)
    return (sign * n, d)


# Bound once: reading __new__ off object at each call costs as much as the call itself.
_new = object.__new__


def _reduced(n, d):
    # n/d in lowest terms with a positive denominator (d is not 0). Arithmetic makes its
    # results here rather than through the class call, which for an abstract base's metaclass
    # costs several calls more than the work itself.
    g = math.gcd(n, d)
    if d < 0:
        g = -g
    f = _new(Fraction)
    if g == 1:
        f._numerator = n
        f._denominator = d
    else:
        f._numerator = n // g
        f._denominator = d // g
    return f


def _of_int(n):
    f = _new(Fraction)
    f._numerator = n
    f._denominator = 1
    return f


class Fraction(numbers.Rational):
    __slots__ = ("_numerator", "_denominator")

    def __new__(cls, numerator=0, denominator=None):
        self = _new(cls)
        if denominator is None:
            if type(numerator) is int or isinstance(numerator, bool):
                self._numerator = int(numerator)
                self._denominator = 1
                return self
            if isinstance(numerator, Fraction):
                self._numerator = numerator._numerator
                self._denominator = numerator._denominator
                return self
            if isinstance(numerator, int):
                self._numerator = int(numerator)
                self._denominator = 1
                return self
            if isinstance(numerator, float):
                n, d = numerator.as_integer_ratio()
                self._numerator = n
                self._denominator = d
                return self
            if isinstance(numerator, str):
                parsed = _parse_fraction_text(numerator)
                if parsed is None:
                    raise ValueError("Invalid literal for Fraction: " + repr(numerator))
                n, d = parsed
                if d == 0:
                    raise ZeroDivisionError("Fraction(" + str(n) + ", 0)")
                g = math.gcd(n, d)
                self._numerator = n // g
                self._denominator = d // g
                return self
            if hasattr(numerator, "as_integer_ratio") and not isinstance(numerator, complex):
                n, d = numerator.as_integer_ratio()
                g = math.gcd(n, d)
                self._numerator = n // g
                self._denominator = d // g
                return self
            if hasattr(numerator, "numerator") and hasattr(numerator, "denominator"):
                self._numerator = numerator.numerator
                self._denominator = numerator.denominator
                return self
            raise TypeError("argument should be a string or a Rational instance")
        if type(numerator) is int and type(denominator) is int:
            n, d = numerator, denominator
        elif _is_rational(numerator) and _is_rational(denominator):
            n = numerator.numerator * denominator.denominator
            d = denominator.numerator * numerator.denominator
        else:
            raise TypeError("both arguments should be Rational instances")
        if d == 0:
            raise ZeroDivisionError("Fraction(" + str(n) + ", 0)")
        g = math.gcd(n, d)
        if d < 0:
            g = -g
        self._numerator = n // g
        self._denominator = d // g
        return self

    @classmethod
    def from_float(cls, f):
        if isinstance(f, int):
            return cls(f)
        if not isinstance(f, float):
            raise TypeError(cls.__name__ + ".from_float() only takes floats, not " + repr(f) + " (" + type(f).__name__ + ")")
        if f != f:
            raise ValueError("cannot convert NaN to integer ratio")
        if f in (float("inf"), float("-inf")):
            raise OverflowError("cannot convert Infinity to integer ratio")
        n, d = f.as_integer_ratio()
        return cls(n, d)

    @classmethod
    def from_decimal(cls, dec):
        if isinstance(dec, int):
            return cls(dec)
        n, d = dec.as_integer_ratio()
        return cls(n, d)

    def as_integer_ratio(self):
        return (self._numerator, self._denominator)

    def limit_denominator(self, max_denominator=1000000):
        if max_denominator < 1:
            raise ValueError("max_denominator should be at least 1")
        if self._denominator <= max_denominator:
            return Fraction(self._numerator, self._denominator)
        p0, q0, p1, q1 = 0, 1, 1, 0
        n, d = self._numerator, self._denominator
        while True:
            a = n // d
            q2 = q0 + a * q1
            if q2 > max_denominator:
                break
            p0, q0, p1, q1 = p1, q1, p0 + a * p1, q2
            n, d = d, n - a * d
        k = (max_denominator - q0) // q1
        if 2 * d * (q0 + k * q1) <= self._denominator:
            return Fraction(p1, q1)
        return Fraction(p0 + k * p1, q0 + k * q1)

    @property
    def numerator(self):
        return self._numerator

    @property
    def denominator(self):
        return self._denominator

    def __repr__(self):
        return type(self).__name__ + "(" + str(self._numerator) + ", " + str(self._denominator) + ")"

    def __str__(self):
        if self._denominator == 1:
            return str(self._numerator)
        return str(self._numerator) + "/" + str(self._denominator)

    # Arithmetic: an operand that is an int or a Fraction stays exact; a float or complex
    # operand turns the Fraction into that kind first.
    def _coerce(self, other):
        t = type(other)
        if t is Fraction:
            return other
        if t is int:
            return _of_int(other)
        if isinstance(other, Fraction):
            return other
        if isinstance(other, int):
            return _of_int(int(other))
        return None

    def __add__(self, other):
        o = self._coerce(other)
        if o is not None:
            return _reduced(self._numerator * o._denominator + o._numerator * self._denominator,
                            self._denominator * o._denominator)
        if isinstance(other, float):
            return float(self) + other
        if isinstance(other, complex):
            return complex(float(self)) + other
        return NotImplemented

    def __radd__(self, other):
        o = self._coerce(other)
        if o is not None:
            return o + self
        if isinstance(other, float):
            return other + float(self)
        if isinstance(other, complex):
            return other + complex(float(self))
        return NotImplemented

    def __sub__(self, other):
        o = self._coerce(other)
        if o is not None:
            return _reduced(self._numerator * o._denominator - o._numerator * self._denominator,
                            self._denominator * o._denominator)
        if isinstance(other, float):
            return float(self) - other
        if isinstance(other, complex):
            return complex(float(self)) - other
        return NotImplemented

    def __rsub__(self, other):
        o = self._coerce(other)
        if o is not None:
            return o - self
        if isinstance(other, float):
            return other - float(self)
        if isinstance(other, complex):
            return other - complex(float(self))
        return NotImplemented

    def __mul__(self, other):
        o = self._coerce(other)
        if o is not None:
            return _reduced(self._numerator * o._numerator, self._denominator * o._denominator)
        if isinstance(other, float):
            return float(self) * other
        if isinstance(other, complex):
            return complex(float(self)) * other
        return NotImplemented

    def __rmul__(self, other):
        o = self._coerce(other)
        if o is not None:
            return o * self
        if isinstance(other, float):
            return other * float(self)
        if isinstance(other, complex):
            return other * complex(float(self))
        return NotImplemented

    def __truediv__(self, other):
        o = self._coerce(other)
        if o is not None:
            if o._numerator == 0:
                # The dividend's sign alone, as the common factor with the zero divisor leaves it.
                n = self._numerator
                raise ZeroDivisionError("Fraction(" + str((n > 0) - (n < 0)) + ", 0)")
            return _reduced(self._numerator * o._denominator, self._denominator * o._numerator)
        if isinstance(other, float):
            return float(self) / other
        if isinstance(other, complex):
            return complex(float(self)) / other
        return NotImplemented

    def __rtruediv__(self, other):
        o = self._coerce(other)
        if o is not None:
            return o / self
        if isinstance(other, float):
            return other / float(self)
        if isinstance(other, complex):
            return other / complex(float(self))
        return NotImplemented

    def __floordiv__(self, other):
        o = self._coerce(other)
        if o is not None:
            return (self._numerator * o._denominator) // (self._denominator * o._numerator)
        if isinstance(other, float):
            return float(self) // other
        return NotImplemented

    def __rfloordiv__(self, other):
        o = self._coerce(other)
        if o is not None:
            return o // self
        if isinstance(other, float):
            return other // float(self)
        return NotImplemented

    def __mod__(self, other):
        o = self._coerce(other)
        if o is not None:
            d = self._denominator * o._denominator
            return _reduced((self._numerator * o._denominator) % (o._numerator * self._denominator), d)
        if isinstance(other, float):
            return float(self) % other
        return NotImplemented

    def __rmod__(self, other):
        o = self._coerce(other)
        if o is not None:
            return o % self
        if isinstance(other, float):
            return other % float(self)
        return NotImplemented

    def __divmod__(self, other):
        o = self._coerce(other)
        if o is not None:
            return (self // o, self % o)
        if isinstance(other, float):
            return divmod(float(self), other)
        return NotImplemented

    def __rdivmod__(self, other):
        o = self._coerce(other)
        if o is not None:
            return (o // self, o % self)
        if isinstance(other, float):
            return divmod(other, float(self))
        return NotImplemented

    def __pow__(self, other, modulo=None):
        if modulo is not None:
            return NotImplemented
        if isinstance(other, int) or (isinstance(other, Fraction) and other._denominator == 1):
            power = int(other) if isinstance(other, int) else other._numerator
            if power >= 0:
                return Fraction(self._numerator ** power, self._denominator ** power)
            if self._numerator == 0:
                raise ZeroDivisionError("Fraction(" + str(self._denominator ** -power) + ", 0)")
            return Fraction(self._denominator ** -power, self._numerator ** -power)
        if isinstance(other, (float, Fraction)):
            return float(self) ** float(other)
        if isinstance(other, complex):
            return complex(float(self)) ** other
        return NotImplemented

    def __rpow__(self, other, modulo=None):
        if self._denominator == 1 and self._numerator >= 0 and isinstance(other, int):
            return other ** self._numerator
        if isinstance(other, int):
            return Fraction(other) ** self
        if isinstance(other, float):
            return other ** float(self)
        if isinstance(other, complex):
            return other ** complex(float(self))
        return NotImplemented

    def __pos__(self):
        return _reduced(self._numerator, self._denominator)

    def __neg__(self):
        return _reduced(-self._numerator, self._denominator)

    def __abs__(self):
        return _reduced(abs(self._numerator), self._denominator)

    def __int__(self):
        if self._numerator < 0:
            return -(-self._numerator // self._denominator)
        return self._numerator // self._denominator

    def __trunc__(self):
        return self.__int__()

    def __index__(self):
        raise TypeError("'Fraction' object cannot be interpreted as an integer")

    def __float__(self):
        return self._numerator / self._denominator

    def __floor__(self):
        return self._numerator // self._denominator

    def __ceil__(self):
        return -(-self._numerator // self._denominator)

    def __round__(self, ndigits=None):
        if ndigits is None:
            floor, remainder = divmod(self._numerator, self._denominator)
            if remainder * 2 < self._denominator:
                return floor
            if remainder * 2 > self._denominator:
                return floor + 1
            if floor % 2 == 0:
                return floor
            return floor + 1
        shift = 10 ** abs(ndigits)
        if ndigits > 0:
            return Fraction(round(self * shift), shift)
        return Fraction(round(self / shift) * shift)

    def __hash__(self):
        d = self._denominator
        if d > 1 and d & (d - 1) == 0 and d.bit_length() < 1000:
            # A value a float holds exactly hashes as that float, so equal keys meet in a dict.
            f = self._numerator / d
            if Fraction(f) == self:
                return hash(f)
        if self._denominator % _HASH_MODULUS == 0:
            h = _HASH_INF
        else:
            # The modulus is prime, so the inverse is d ** (M - 2) mod M.
            inverse = pow(self._denominator, _HASH_MODULUS - 2, _HASH_MODULUS)
            h = (abs(self._numerator) % _HASH_MODULUS) * inverse % _HASH_MODULUS
        result = h if self._numerator >= 0 else -h
        return -2 if result == -1 else result

    def __eq__(self, other):
        if type(other) is Fraction or isinstance(other, Fraction):
            return self._numerator == other._numerator and self._denominator == other._denominator
        if isinstance(other, int):
            return self._denominator == 1 and self._numerator == other
        if isinstance(other, float):
            if other != other or other in (float("inf"), float("-inf")):
                return False
            return self == Fraction(other)
        if isinstance(other, complex):
            return other.imag == 0 and self == other.real
        return NotImplemented

    def _compare(self, other, op):
        o = self._coerce(other)
        if o is not None:
            return op(self._numerator * o._denominator, o._numerator * self._denominator)
        if isinstance(other, float):
            if other != other:
                return False
            if other in (float("inf"), float("-inf")):
                return op(0, other)
            return self._compare(Fraction(other), op)
        return NotImplemented

    def __lt__(self, other):
        return self._compare(other, lambda a, b: a < b)

    def __le__(self, other):
        return self._compare(other, lambda a, b: a <= b)

    def __gt__(self, other):
        return self._compare(other, lambda a, b: a > b)

    def __ge__(self, other):
        return self._compare(other, lambda a, b: a >= b)

    def __bool__(self):
        return self._numerator != 0

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    def __reduce__(self):
        return (type(self), (str(self),))


def _is_rational(value):
    return isinstance(value, (int, Fraction)) or (hasattr(value, "numerator") and hasattr(value, "denominator"))
