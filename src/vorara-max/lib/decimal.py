# Decimal floating point: exact decimal values (sign, integer coefficient, exponent) and
# contexts that fix the precision, the rounding mode, the exponent range and which signals
# raise. Coefficients are native big integers, so exact steps never lose digits and rounding
# happens once, at the end of each operation.

import math
import numbers
from _collections import (_dec_add, _dec_cmp, _dec_digits, _dec_div, _dec_from_text, _dec_mul,
                          _dec_quantize, _dec_shortcut, _dec_strip, _dec_text)

__all__ = [
    "Decimal", "Context", "DecimalTuple", "DefaultContext", "BasicContext", "ExtendedContext",
    "DecimalException", "Clamped", "InvalidOperation", "DivisionByZero", "Inexact", "Rounded",
    "Subnormal", "Overflow", "Underflow", "FloatOperation", "DivisionImpossible",
    "InvalidContext", "ConversionSyntax", "DivisionUndefined",
    "ROUND_DOWN", "ROUND_HALF_UP", "ROUND_HALF_EVEN", "ROUND_CEILING", "ROUND_FLOOR", "ROUND_UP",
    "ROUND_HALF_DOWN", "ROUND_05UP", "setcontext", "getcontext", "localcontext",
    "MAX_PREC", "MAX_EMAX", "MIN_EMIN", "MIN_ETINY", "HAVE_THREADS", "HAVE_CONTEXTVAR",
]

__version__ = "1.70"
__libmpdec_version__ = "2.5.1"

ROUND_DOWN = "ROUND_DOWN"
ROUND_HALF_UP = "ROUND_HALF_UP"
ROUND_HALF_EVEN = "ROUND_HALF_EVEN"
ROUND_CEILING = "ROUND_CEILING"
ROUND_FLOOR = "ROUND_FLOOR"
ROUND_UP = "ROUND_UP"
ROUND_HALF_DOWN = "ROUND_HALF_DOWN"
ROUND_05UP = "ROUND_05UP"
_ROUNDINGS = (ROUND_DOWN, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_CEILING, ROUND_FLOOR, ROUND_UP,
              ROUND_HALF_DOWN, ROUND_05UP)

MAX_PREC = 999999999999999999
MAX_EMAX = 999999999999999999
MIN_EMIN = -999999999999999999
MIN_ETINY = MIN_EMIN - (MAX_PREC - 1)
HAVE_THREADS = True
HAVE_CONTEXTVAR = True


class DecimalException(ArithmeticError):
    pass


class Clamped(DecimalException):
    pass


class InvalidOperation(DecimalException):
    pass


class ConversionSyntax(InvalidOperation):
    pass


class DivisionByZero(DecimalException, ZeroDivisionError):
    pass


class DivisionImpossible(InvalidOperation):
    pass


class DivisionUndefined(InvalidOperation, ZeroDivisionError):
    pass


class Inexact(DecimalException):
    pass


class InvalidContext(InvalidOperation):
    pass


class Rounded(DecimalException):
    pass


class Subnormal(DecimalException):
    pass


class Overflow(Inexact, Rounded):
    pass


class Underflow(Inexact, Rounded, Subnormal):
    pass


class FloatOperation(DecimalException, TypeError):
    pass


_SIGNALS = [Clamped, DivisionByZero, Inexact, Rounded, Subnormal, Overflow, Underflow,
            InvalidOperation, FloatOperation]

_REPR_ORDER = [InvalidOperation, FloatOperation, DivisionByZero, Overflow, Underflow, Subnormal,
               Inexact, Rounded, Clamped]

# A condition is recorded in the flags and checked against the traps under its signal.
_CONDITION_SIGNAL = {
    ConversionSyntax: InvalidOperation,
    DivisionImpossible: InvalidOperation,
    DivisionUndefined: InvalidOperation,
    InvalidContext: InvalidOperation,
}


class DecimalTuple(tuple):
    def __new__(cls, sign, digits, exponent):
        return tuple.__new__(cls, (sign, digits, exponent))

    @property
    def sign(self):
        return self[0]

    @property
    def digits(self):
        return self[1]

    @property
    def exponent(self):
        return self[2]

    def __repr__(self):
        return "DecimalTuple(sign=" + repr(self[0]) + ", digits=" + repr(self[1]) + ", exponent=" + repr(self[2]) + ")"


def _signal_name(cls):
    return "<class 'decimal." + cls.__name__ + "'>"


class _SignalDict(dict):
    # flags and traps: a mapping of the nine signal classes to booleans.
    def __repr__(self):
        return "{" + ", ".join(_signal_name(k) + ":" + repr(v) for k, v in self.items()) + "}"


def _signal_dict(on):
    d = _SignalDict()
    for s in _SIGNALS:
        d[s] = s in on
    return d


class Context:
    def __init__(self, prec=None, rounding=None, Emin=None, Emax=None, capitals=None, clamp=None,
                 flags=None, traps=None):
        base = _default_context[0]
        self.prec = prec if prec is not None else (base.prec if base else 28)
        self.rounding = rounding if rounding is not None else (base.rounding if base else ROUND_HALF_EVEN)
        self.Emin = Emin if Emin is not None else (base.Emin if base else -999999)
        self.Emax = Emax if Emax is not None else (base.Emax if base else 999999)
        self.capitals = capitals if capitals is not None else (base.capitals if base else 1)
        self.clamp = clamp if clamp is not None else (base.clamp if base else 0)
        if traps is None:
            if base:
                self.traps = _signal_dict([k for k, v in base.traps.items() if v])
            else:
                self.traps = _signal_dict([InvalidOperation, DivisionByZero, Overflow])
        elif isinstance(traps, dict):
            self.traps = _signal_dict([k for k, v in traps.items() if v])
        else:
            self.traps = _signal_dict(list(traps))
        if flags is None:
            self.flags = _signal_dict([])
        elif isinstance(flags, dict):
            self.flags = _signal_dict([k for k, v in flags.items() if v])
        else:
            self.flags = _signal_dict(list(flags))

    def __setattr__(self, name, value):
        if name == "prec":
            if not isinstance(value, int) or isinstance(value, bool):
                raise TypeError("an integer is required")
            if value < 1 or value > MAX_PREC:
                raise ValueError("valid range for prec is [1, MAX_PREC]")
        elif name == "rounding":
            if value not in _ROUNDINGS:
                raise TypeError("valid values for rounding are:\n  [ROUND_CEILING, ROUND_FLOOR, ROUND_UP, ROUND_DOWN,\n   ROUND_HALF_UP, ROUND_HALF_DOWN, ROUND_HALF_EVEN,\n   ROUND_05UP]")
        elif name == "Emin":
            if not isinstance(value, int) or value > 0 or value < MIN_EMIN:
                raise ValueError("valid range for Emin is [MIN_EMIN, 0]")
        elif name == "Emax":
            if not isinstance(value, int) or value < 0 or value > MAX_EMAX:
                raise ValueError("valid range for Emax is [0, MAX_EMAX]")
        elif name in ("capitals", "clamp"):
            if value not in (0, 1):
                raise ValueError("valid values for " + name + " are [0, 1]")
        elif name not in ("flags", "traps"):
            raise AttributeError("'decimal.Context' object has no attribute '" + name + "'")
        object.__setattr__(self, name, value)

    def __repr__(self):
        flags = ", ".join(s.__name__ for s in _REPR_ORDER if self.flags[s])
        traps = ", ".join(s.__name__ for s in _REPR_ORDER if self.traps[s])
        return ("Context(prec=" + str(self.prec) + ", rounding=" + self.rounding + ", Emin=" + str(self.Emin)
                + ", Emax=" + str(self.Emax) + ", capitals=" + str(self.capitals) + ", clamp=" + str(self.clamp)
                + ", flags=[" + flags + "], traps=[" + traps + "])")

    def copy(self):
        return Context(self.prec, self.rounding, self.Emin, self.Emax, self.capitals, self.clamp,
                       [k for k, v in self.flags.items() if v], [k for k, v in self.traps.items() if v])

    __copy__ = copy

    def clear_flags(self):
        for k in self.flags:
            self.flags[k] = False

    def clear_traps(self):
        for k in self.traps:
            self.traps[k] = False

    def Etiny(self):
        return self.Emin - self.prec + 1

    def Etop(self):
        return self.Emax - self.prec + 1

    def _raise(self, condition, explanation=None):
        signal = _CONDITION_SIGNAL.get(condition, condition)
        self.flags[signal] = True
        if self.traps[signal]:
            raise signal("[" + _signal_name(condition) + "]")

    def create_decimal(self, num="0"):
        if isinstance(num, str) and (num != num.strip() or "_" in num):
            return _nan_result(self, ConversionSyntax)
        d = Decimal(num, context=self)
        if d._special == "n" or d._special == "N":
            if len(str(d._int)) > self.prec - self.clamp and d._int:
                return _nan_result(self, ConversionSyntax)
            return d
        return d._fix(self)

    def create_decimal_from_float(self, f):
        return Decimal.from_float(f)._fix(self)

    def abs(self, a):
        return _convert(a, True).__abs__(context=self)

    def add(self, a, b):
        return _convert(a, True).__add__(_convert(b, True), context=self)

    def subtract(self, a, b):
        return _convert(a, True).__sub__(_convert(b, True), context=self)

    def multiply(self, a, b):
        return _convert(a, True).__mul__(_convert(b, True), context=self)

    def divide(self, a, b):
        return _convert(a, True).__truediv__(_convert(b, True), context=self)

    def divide_int(self, a, b):
        return _convert(a, True).__floordiv__(_convert(b, True), context=self)

    def remainder(self, a, b):
        return _convert(a, True).__mod__(_convert(b, True), context=self)

    def divmod(self, a, b):
        return _convert(a, True).__divmod__(_convert(b, True), context=self)

    def power(self, a, b, modulo=None):
        return _convert(a, True).__pow__(_convert(b, True), modulo, context=self)

    def plus(self, a):
        return _convert(a, True).__pos__(context=self)

    def minus(self, a):
        return _convert(a, True).__neg__(context=self)

    def sqrt(self, a):
        return _convert(a, True).sqrt(context=self)

    def exp(self, a):
        return _convert(a, True).exp(context=self)

    def ln(self, a):
        return _convert(a, True).ln(context=self)

    def log10(self, a):
        return _convert(a, True).log10(context=self)

    def quantize(self, a, b):
        return _convert(a, True).quantize(_convert(b, True), context=self)

    def compare(self, a, b):
        return _convert(a, True).compare(b, context=self)

    def max(self, a, b):
        return _convert(a, True).max(b, context=self)

    def min(self, a, b):
        return _convert(a, True).min(b, context=self)

    def to_sci_string(self, a):
        return _convert(a, True).__str__(context=self)

    def to_eng_string(self, a):
        return _convert(a, True).to_eng_string(context=self)

    def to_integral_value(self, a):
        return _convert(a, True).to_integral_value(context=self)

    to_integral = to_integral_value

    def to_integral_exact(self, a):
        return _convert(a, True).to_integral_exact(context=self)

    def normalize(self, a):
        return _convert(a, True).normalize(context=self)

    def fma(self, a, b, c):
        return _convert(a, True).fma(b, c, context=self)

    def is_zero(self, a):
        return _convert(a, True).is_zero()

    def is_signed(self, a):
        return _convert(a, True).is_signed()

    def is_nan(self, a):
        return _convert(a, True).is_nan()

    def is_finite(self, a):
        return _convert(a, True).is_finite()

    def is_infinite(self, a):
        return _convert(a, True).is_infinite()

    def copy_abs(self, a):
        return _convert(a, True).copy_abs()

    def copy_negate(self, a):
        return _convert(a, True).copy_negate()

    def copy_sign(self, a, b):
        return _convert(a, True).copy_sign(b)

    def scaleb(self, a, b):
        return _convert(a, True).scaleb(b, context=self)


_default_context = [None]
DefaultContext = Context(prec=28, rounding=ROUND_HALF_EVEN, Emin=-999999, Emax=999999, capitals=1,
                         clamp=0, traps=[DivisionByZero, Overflow, InvalidOperation])
BasicContext = Context(prec=9, rounding=ROUND_HALF_UP, traps=[DivisionByZero, Overflow,
                       InvalidOperation, Clamped, Underflow])
ExtendedContext = Context(prec=9, rounding=ROUND_HALF_EVEN, traps=[])
_default_context[0] = DefaultContext

_current = [None]


def getcontext():
    if _current[0] is None:
        _current[0] = DefaultContext.copy()
    return _current[0]


def setcontext(context):
    if not isinstance(context, Context):
        raise TypeError("argument must be a context")
    if context is DefaultContext or context is BasicContext or context is ExtendedContext:
        context = context.copy()
        context.clear_flags()
    _current[0] = context


class _ContextManager:
    def __init__(self, new_context):
        self.new_context = new_context

    def __enter__(self):
        self.saved = getcontext()
        setcontext(self.new_context)
        return self.new_context

    def __exit__(self, t, v, tb):
        setcontext(self.saved)
        return False


def localcontext(ctx=None, **kwargs):
    if ctx is None:
        ctx = getcontext()
    new = ctx.copy()
    for key, value in kwargs.items():
        if key not in ("prec", "rounding", "Emin", "Emax", "capitals", "clamp", "flags", "traps"):
            raise TypeError("'" + key + "' is an invalid keyword argument for this function")
        if key in ("flags", "traps"):
            value = _signal_dict([k for k in value] if not isinstance(value, dict) else [k for k, v in value.items() if v])
        setattr(new, key, value)
    return _ContextManager(new)


def _nan_result(context, condition):
    context._raise(condition)
    return _make(0, 0, "n", 0)


# Bound once: the lookup of object.__new__ costs as much as a small step of arithmetic.
_new = object.__new__


def _make(sign, coeff, special, exp):
    d = _new(Decimal)
    d._sign = sign
    d._int = coeff
    d._exp = exp
    d._special = special
    return d


# len(str(n)) of an int (1 for zero), counted natively without making the text.
_ndigits = _dec_digits


# The powers of ten most contexts need, so that the common checks cost no exponentiation.
_P10 = [10 ** _i for _i in range(80)]
# A finite value needs no change under a context when its coefficient fits the precision and
# its exponent lies in [Emin, Emax - prec + 1], where neither rounding, subnormal results,
# overflow nor clamping can touch it. Under a wide precision the quick form of the first test
# asks only whether the coefficient is below _SMALL, as most are: 10**14 is still an immediate
# integer of the VM, so that comparison costs no big-integer step.
_SMALL = _P10[14]


# The zero of every run of ten decimal digits (Unicode category Nd) beyond ASCII: a number may
# be written in the digits of any script ("١٢.٥" is 12.5), while other numeric characters
# such as "²" or "½" are no digits.
_DIGIT_ZEROS = (
    0x660, 0x6F0, 0x7C0, 0x966, 0x9E6, 0xA66, 0xAE6, 0xB66, 0xBE6, 0xC66, 0xCE6, 0xD66, 0xDE6,
    0xE50, 0xED0, 0xF20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50,
    0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10,
    0x104A0, 0x10D30, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650,
    0x116C0, 0x11730, 0x118E0, 0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50,
    0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
)


def _ascii_digits(s):
    if s.isascii():
        return s
    out = []
    for ch in s:
        c = ord(ch)
        if c >= 0x660:
            for z in _DIGIT_ZEROS:
                if z <= c < z + 10:
                    ch = chr(48 + c - z)
                    break
        out.append(ch)
    return "".join(out)


def _parse(text):
    # The decimal literal grammar: sign, digits with an optional point, an optional exponent;
    # or Inf/Infinity, NaN and sNaN with an optional payload. None when it is not a number.
    s = _ascii_digits(text.strip()).replace("_", "")
    if "_" in text.strip():
        t = text.strip()
        if t.startswith("_") or t.endswith("_") or "__" in t:
            return None
    if not s:
        return None
    sign = 0
    if s[0] in "+-":
        sign = 1 if s[0] == "-" else 0
        s = s[1:]
    low = s.lower()
    if low in ("inf", "infinity"):
        return (sign, 0, "F", 0)
    for prefix, kind in (("snan", "N"), ("nan", "n")):
        if low.startswith(prefix):
            payload = s[len(prefix):]
            if payload == "":
                return (sign, 0, kind, 0)
            if payload.isdigit() and payload.isascii():
                return (sign, int(payload), kind, 0)
            return None
    mant = s
    exp = 0
    epos = max(low.find("e"), -1)
    if epos >= 0:
        mant = s[:epos]
        e = s[epos + 1:]
        body = e[1:] if e[:1] in "+-" else e
        if not body or not body.isdigit() or not body.isascii():
            return None
        exp = int(e)
    if "." in mant:
        whole, _, frac = mant.partition(".")
    else:
        whole, frac = mant, ""
    if not (whole or frac):
        return None
    for part in (whole, frac):
        if part and not (part.isdigit() and part.isascii()):
            return None
    digits = whole + frac
    return (sign, int(digits) if digits else 0, "", exp - len(frac))


def _convert(other, raise_error=False):
    if isinstance(other, Decimal):
        return other
    if isinstance(other, int):
        v = int(other)
        return _make(1 if v < 0 else 0, -v if v < 0 else v, "", 0)
    if raise_error:
        raise TypeError("conversion from " + type(other).__name__ + " to Decimal is not supported")
    return NotImplemented


def _convert_compare(self, other, context):
    # Comparisons accept floats (and mark FloatOperation); equality accepts complex numbers
    # with no imaginary part.
    if isinstance(other, Decimal):
        return other
    if isinstance(other, int):
        return Decimal(other)
    if isinstance(other, float):
        context.flags[FloatOperation] = True
        return Decimal.from_float(other)
    if isinstance(other, complex) and other.imag == 0:
        context.flags[FloatOperation] = True
        return Decimal.from_float(other.real)
    try:
        from fractions import Fraction
    except ImportError:
        Fraction = None
    if Fraction is not None and isinstance(other, Fraction):
        return other
    return NotImplemented


def _round_coeff(coeff, drop, sign, rounding):
    # Drops the last `drop` digits of a coefficient under a rounding mode; returns the new
    # coefficient and whether a non-zero digit was lost.
    if drop <= 0:
        return coeff, False
    div = _P10[drop] if drop < 80 else 10 ** drop
    q, r = divmod(coeff, div)
    if r == 0:
        return q, False
    up = False
    if rounding == ROUND_HALF_EVEN:
        twice = 2 * r
        up = twice > div or (twice == div and q % 2 == 1)
    elif rounding == ROUND_HALF_UP:
        up = 2 * r >= div
    elif rounding == ROUND_DOWN:
        up = False
    elif rounding == ROUND_UP:
        up = True
    elif rounding == ROUND_CEILING:
        up = sign == 0
    elif rounding == ROUND_FLOOR:
        up = sign == 1
    elif rounding == ROUND_05UP:
        up = q % 10 in (0, 5)
    else:
        twice = 2 * r
        if twice > div:
            up = True
        elif twice < div:
            up = False
        elif rounding == ROUND_HALF_UP:
            up = True
        elif rounding == ROUND_HALF_DOWN:
            up = False
        else:
            up = q % 2 == 1
    return (q + 1 if up else q), True


def _special_result(a, b, context):
    # NaN operands: a signalling NaN is InvalidOperation; a quiet NaN passes through.
    for x in (a, b):
        if x is not None and x._special == "N":
            context._raise(InvalidOperation)
            return _make(x._sign, x._int, "n", 0)._fix_nan(context)
    for x in (a, b):
        if x is not None and x._special == "n":
            return x._fix_nan(context)
    return None


_HASH_MODULUS = 2305843009213693951
_HASH_10INV = pow(10, _HASH_MODULUS - 2, _HASH_MODULUS)


class Decimal:
    __slots__ = ("_sign", "_int", "_exp", "_special")

    def __new__(cls, value="0", context=None):
        if type(value) is str:
            # Plain digits with an optional "-" and point, read natively; None for the rest.
            d = _dec_from_text(cls, value, _LIKE)
            if d is not None:
                return d
            # Plain digits with an optional sign and point need none of the general grammar.
            whole, point, frac = value.partition(".")
            sign = 0
            if whole.startswith("-"):
                sign = 1
                whole = whole[1:]
            digits = whole + frac
            if digits.isdigit() and digits.isascii():
                d = _new(cls)
                d._sign = sign
                d._int = int(digits)
                d._exp = -len(frac)
                d._special = ""
                return d
        elif type(value) is int:
            d = _new(cls)
            if value < 0:
                d._sign = 1
                d._int = -value
            else:
                d._sign = 0
                d._int = value
            d._exp = 0
            d._special = ""
            return d
        if isinstance(value, Decimal):
            if cls is Decimal:
                return value
            return _make_sub(cls, value._sign, value._int, value._special, value._exp)
        if isinstance(value, bool) or isinstance(value, int):
            v = int(value)
            return _make_sub(cls, 1 if v < 0 else 0, abs(v), "", 0)
        if isinstance(value, str):
            parsed = _parse(value)
            if parsed is None:
                ctx = context if context is not None else getcontext()
                ctx._raise(ConversionSyntax)
                return _make_sub(cls, 0, 0, "n", 0)
            return _make_sub(cls, parsed[0], parsed[1], parsed[2], parsed[3])
        if isinstance(value, float):
            ctx = context if context is not None else getcontext()
            ctx.flags[FloatOperation] = True
            if ctx.traps[FloatOperation]:
                raise FloatOperation("[" + _signal_name(FloatOperation) + "]")
            d = Decimal.from_float(value)
            return _make_sub(cls, d._sign, d._int, d._special, d._exp)
        if isinstance(value, (tuple, list)):
            if len(value) != 3:
                raise ValueError("argument must be a sequence of length 3")
            sign, digits, exp = value
            if sign not in (0, 1):
                raise ValueError("sign must be an integer with the value 0 or 1")
            coeff = 0
            for dgt in digits:
                if not isinstance(dgt, int) or dgt < 0 or dgt > 9:
                    raise ValueError("coefficient must be a tuple of digits")
                coeff = coeff * 10 + dgt
            if exp in ("F", "n", "N"):
                return _make_sub(cls, sign, 0 if exp == "F" else coeff, exp, 0)
            if not isinstance(exp, int):
                raise ValueError("exponent must be an integer")
            return _make_sub(cls, sign, coeff, "", exp)
        raise TypeError("conversion from " + type(value).__name__ + " to Decimal is not supported")

    @classmethod
    def from_float(cls, f):
        if isinstance(f, int):
            return cls(f)
        if not isinstance(f, float):
            raise TypeError("argument must be int or float")
        if f != f:
            return cls("NaN")
        if f == float("inf"):
            return cls("Infinity")
        if f == float("-inf"):
            return cls("-Infinity")
        sign = 1 if math.copysign(1.0, f) < 0 else 0
        n, d = abs(f).as_integer_ratio()
        k = d.bit_length() - 1
        # n / 2**k == n * 5**k / 10**k
        d = _make_sub(cls, sign, n * 5 ** k, "", -k)
        return d

    # -- normalisation to a context ---------------------------------------------------------
    def _fix_nan(self, context):
        room = context.prec - context.clamp
        if self._int and len(str(self._int)) > room:
            return _make(self._sign, int(str(self._int)[-room:]) if room > 0 else 0, self._special, 0)
        return self

    def _fix(self, context):
        if self._special:
            if self._special in ("n", "N"):
                return self._fix_nan(context)
            return self
        prec = context.prec
        coeff = self._int
        exp = self._exp
        if coeff < (_SMALL if prec > 14 else _P10[prec]) and context.Emin <= exp and exp <= context.Emax - prec + 1:
            return self
        etiny = context.Emin - prec + 1
        etop = context.Emax - prec + 1
        sign = self._sign
        if coeff == 0:
            exp_max = context.Emax if context.clamp == 0 else etop
            new_exp = min(max(exp, etiny), exp_max)
            if new_exp != exp:
                context._raise(Clamped)
                return _make(sign, 0, "", new_exp)
            return self
        digits = _ndigits(coeff)
        adjusted = exp + digits - 1
        exp_min = max(exp + digits - prec, etiny)
        if adjusted > context.Emax:
            return _overflow(sign, context)
        subnormal = adjusted < context.Emin
        changed = False
        if exp < exp_min:
            coeff, inexact = _round_coeff(coeff, exp_min - exp, sign, context.rounding)
            exp = exp_min
            changed = True
            # A carry out of the top digit leaves prec + 1 digits, one power of ten.
            if coeff >= (_P10[prec] if prec < 80 else 10 ** prec):
                coeff //= 10
                exp += 1
            if subnormal:
                context._raise(Subnormal)
                if inexact:
                    context._raise(Underflow)
                    if coeff == 0:
                        context._raise(Clamped)
            # The two usual signals of a rounding are set here directly; a trapped one is
            # raised by the context.
            flags = context.flags
            if inexact:
                flags[Inexact] = True
            flags[Rounded] = True
            # Both are flagged before either trap is asked: one rounding raises both.
            if inexact and context.traps[Inexact]:
                context._raise(Inexact)
            if context.traps[Rounded]:
                context._raise(Rounded)
            # The coefficient has at most prec digits now: the exact count is needed only
            # when that many could reach past Emax.
            if coeff and exp + prec - 1 > context.Emax and exp + _ndigits(coeff) - 1 > context.Emax:
                return _overflow(sign, context)
        elif subnormal:
            context._raise(Subnormal)
        if context.clamp == 1 and exp > etop:
            context._raise(Clamped)
            coeff = coeff * 10 ** (exp - etop)
            exp = etop
            changed = True
        if not changed:
            return self
        return _make(sign, coeff, "", exp)

    # -- text forms -------------------------------------------------------------------------
    def __str__(self, eng=False, context=None):
        # Plain notation of a short coefficient, written natively; None for the rest.
        r = _dec_text(self)
        if r is not None:
            return r
        sign = "-" if self._sign else ""
        if not self._special and self._exp <= 0:
            # Plain notation, the common form: no exponent part, so neither the engineering
            # choice nor the context matters.
            digits = str(self._int)
            if self._exp == 0:
                return sign + digits
            left = len(digits) + self._exp
            if left > 0:
                return sign + digits[:left] + "." + digits[left:]
            if left > -6:
                return sign + "0." + "0" * -left + digits
        if self._special == "F":
            return sign + "Infinity"
        if self._special == "n":
            return sign + "NaN" + (str(self._int) if self._int else "")
        if self._special == "N":
            return sign + "sNaN" + (str(self._int) if self._int else "")
        digits = str(self._int)
        exp = self._exp
        leftdigits = exp + len(digits)
        if exp <= 0 and leftdigits > -6:
            dotplace = leftdigits
        elif not eng:
            dotplace = 1
        elif self._int == 0:
            dotplace = (leftdigits + 1) % 3 - 1
        else:
            dotplace = (leftdigits - 1) % 3 + 1
        if dotplace <= 0:
            intpart = "0"
            fracpart = "." + "0" * (-dotplace) + digits
        elif dotplace >= len(digits):
            intpart = digits + "0" * (dotplace - len(digits))
            fracpart = ""
        else:
            intpart = digits[:dotplace]
            fracpart = "." + digits[dotplace:]
        if leftdigits == dotplace:
            expart = ""
        else:
            if context is None:
                context = getcontext()
            e = leftdigits - dotplace
            expart = ("E" if context.capitals else "e") + ("+" if e >= 0 else "-") + str(abs(e))
        return sign + intpart + fracpart + expart

    def to_eng_string(self, context=None):
        return self.__str__(eng=True, context=context)

    def __repr__(self):
        return "Decimal('" + str(self) + "')"

    def __format__(self, spec, _localeconv=None):
        return _format_decimal(self, spec)

    # -- predicates and parts ---------------------------------------------------------------
    def is_nan(self):
        return self._special in ("n", "N")

    def is_qnan(self):
        return self._special == "n"

    def is_snan(self):
        return self._special == "N"

    def is_infinite(self):
        return self._special == "F"

    def is_finite(self):
        return self._special == ""

    def is_zero(self):
        return self._special == "" and self._int == 0

    def is_signed(self):
        return self._sign == 1

    def is_normal(self, context=None):
        if self._special or self._int == 0:
            return False
        context = context or getcontext()
        return self.adjusted() >= context.Emin

    def is_subnormal(self, context=None):
        if self._special or self._int == 0:
            return False
        context = context or getcontext()
        return self.adjusted() < context.Emin

    def is_canonical(self):
        return True

    def adjusted(self):
        if self._special:
            return 0
        return self._exp + _ndigits(self._int) - 1

    def as_tuple(self):
        if self._special == "F":
            return DecimalTuple(self._sign, (0,), "F")
        digits = tuple(int(c) for c in str(self._int)) if (self._int or not self._special) else ()
        if self._special:
            return DecimalTuple(self._sign, digits, self._special)
        return DecimalTuple(self._sign, digits, self._exp)

    def as_integer_ratio(self):
        if self._special == "F":
            raise OverflowError("cannot convert Infinity to integer ratio")
        if self._special:
            raise ValueError("cannot convert NaN to integer ratio")
        n = -self._int if self._sign else self._int
        if self._exp >= 0:
            return (n * 10 ** self._exp, 1)
        d = 10 ** (-self._exp)
        g = math.gcd(n, d)
        return (n // g, d // g)

    def canonical(self):
        return self

    def number_class(self, context=None):
        context = context or getcontext()
        if self._special == "N":
            return "sNaN"
        if self._special == "n":
            return "NaN"
        sign = "-" if self._sign else "+"
        if self._special == "F":
            return sign + "Infinity"
        if self._int == 0:
            return sign + "Zero"
        if self.adjusted() < context.Emin:
            return sign + "Subnormal"
        return sign + "Normal"

    def radix(self):
        return Decimal(10)

    def copy_abs(self):
        return _make(0, self._int, self._special, self._exp)

    def copy_negate(self):
        return _make(1 - self._sign, self._int, self._special, self._exp)

    def copy_sign(self, other, context=None):
        other = _convert(other, True)
        return _make(other._sign, self._int, self._special, self._exp)

    # -- conversions ------------------------------------------------------------------------
    def __float__(self):
        if self._special == "N":
            raise ValueError("cannot convert signaling NaN to float")
        if self._special == "n":
            return float("-nan") if self._sign else float("nan")
        return float(str(self))

    def __int__(self):
        if self._special == "F":
            raise OverflowError("cannot convert Infinity to integer")
        if self._special:
            raise ValueError("cannot convert NaN to integer")
        if self._exp >= 0:
            v = self._int * 10 ** self._exp
        else:
            v = self._int // 10 ** (-self._exp)
        return -v if self._sign else v

    __trunc__ = __int__

    def __index__(self):
        raise TypeError("'decimal.Decimal' object cannot be interpreted as an integer")

    def __complex__(self):
        return complex(float(self))

    @property
    def real(self):
        return self

    @property
    def imag(self):
        return Decimal(0)

    def conjugate(self):
        return self

    def __bool__(self):
        return self._special != "" or self._int != 0

    def _to_integral(self, rounding, context, exact):
        if self._special:
            r = _special_result(self, None, context)
            return r if r is not None else self
        if self._exp >= 0:
            return self
        coeff, inexact = _round_coeff(self._int, -self._exp, self._sign, rounding)
        if exact:
            if inexact:
                context._raise(Inexact)
            context._raise(Rounded)
        return _make(self._sign, coeff, "", 0)

    def to_integral_value(self, rounding=None, context=None):
        context = context or getcontext()
        return self._to_integral(rounding or context.rounding, context, False)

    to_integral = to_integral_value

    def to_integral_exact(self, rounding=None, context=None):
        context = context or getcontext()
        return self._to_integral(rounding or context.rounding, context, True)

    def __round__(self, n=None):
        if n is not None:
            if not isinstance(n, int):
                raise TypeError("optional arg must be an integer")
            return self.quantize(_make(0, 1, "", -n))
        if self._special == "F":
            raise OverflowError("cannot round an infinity")
        if self._special:
            raise ValueError("cannot round a NaN")
        return int(self._to_integral(ROUND_HALF_EVEN, getcontext(), False))

    def __floor__(self):
        if self._special == "F":
            raise OverflowError("cannot round an infinity")
        if self._special:
            raise ValueError("cannot round a NaN")
        return int(self._to_integral(ROUND_FLOOR, getcontext(), False))

    def __ceil__(self):
        if self._special == "F":
            raise OverflowError("cannot round an infinity")
        if self._special:
            raise ValueError("cannot round a NaN")
        return int(self._to_integral(ROUND_CEILING, getcontext(), False))

    # -- arithmetic -------------------------------------------------------------------------
    def __pos__(self, context=None):
        context = context or getcontext()
        if self._special:
            r = _special_result(self, None, context)
            return r if r is not None else self
        if self._int == 0 and context.rounding != ROUND_FLOOR:
            return _make(0, 0, "", self._exp)._fix(context)
        return self._fix(context)

    plus = __pos__

    def __neg__(self, context=None):
        context = context or getcontext()
        if self._special:
            r = _special_result(self, None, context)
            return r if r is not None else self.copy_negate()
        if self._int == 0 and context.rounding != ROUND_FLOOR:
            return _make(0, 0, "", self._exp)._fix(context)
        return self.copy_negate()._fix(context)

    minus = __neg__

    def __abs__(self, round=True, context=None):
        if not round:
            return self.copy_abs()
        context = context or getcontext()
        if self._special:
            r = _special_result(self, None, context)
            return r if r is not None else self.copy_abs()
        return self.copy_abs()._fix(context)

    def __add__(self, other, context=None):
        if type(other) is Decimal or (type(other) is int and type(self) is Decimal):
            # Finite operands with short coefficients (an int is one), summed and rounded
            # natively; None leaves every other case to the code below.
            r = _dec_add(self, other, False, _current[0] if context is None else context)
            if r is not None:
                return r
        if type(other) is Decimal and not self._special and not other._special:
            # The context is tested against None, never for truth: a Context's truth is
            # looked up as a special method, which costs more than the sum.
            if context is None:
                context = _current[0]
                if context is None:
                    context = getcontext()
            if self._exp == other._exp:
                # Operands of one exponent, as a ledger's are: the sum inline.
                total = (-self._int if self._sign else self._int) + (-other._int if other._sign else other._int)
                if total:
                    exp = self._exp
                    d = _new(Decimal)
                    if total < 0:
                        d._sign = 1
                        total = -total
                    else:
                        d._sign = 0
                    d._int = total
                    d._exp = exp
                    d._special = ""
                    prec = context.prec
                    if (total < (_SMALL if prec > 14 else _P10[prec]) and context.Emin <= exp
                            and exp <= context.Emax - prec + 1):
                        return d
                    return d._fix(context)
            r = _add_finite(self, other, other._sign, context)
            if r is not None:
                return r
        other = _convert(other)
        if other is NotImplemented:
            return other
        context = context or getcontext()
        return _add(self, other, context)

    def __radd__(self, other, context=None):
        if type(other) is int and type(self) is Decimal:
            # The sum is the same either way round: the native step takes the Decimal first.
            r = _dec_add(self, other, False, _current[0] if context is None else context)
            if r is not None:
                return r
        other = _convert(other)
        if other is NotImplemented:
            return other
        if not self._special and not other._special:
            if context is None:
                context = _current[0]
                if context is None:
                    context = getcontext()
            r = _add_finite(other, self, self._sign, context)
            if r is not None:
                return r
        return _add(other, self, context or getcontext())

    def __sub__(self, other, context=None):
        if type(other) is Decimal or (type(other) is int and type(self) is Decimal):
            r = _dec_add(self, other, True, _current[0] if context is None else context)
            if r is not None:
                return r
        if type(other) is Decimal and not self._special and not other._special:
            if context is None:
                context = _current[0]
                if context is None:
                    context = getcontext()
            if self._exp == other._exp:
                # Operands of one exponent, as a ledger's are: the sum inline.
                total = (-self._int if self._sign else self._int) + (other._int if other._sign else -other._int)
                if total:
                    exp = self._exp
                    d = _new(Decimal)
                    if total < 0:
                        d._sign = 1
                        total = -total
                    else:
                        d._sign = 0
                    d._int = total
                    d._exp = exp
                    d._special = ""
                    prec = context.prec
                    if (total < (_SMALL if prec > 14 else _P10[prec]) and context.Emin <= exp
                            and exp <= context.Emax - prec + 1):
                        return d
                    return d._fix(context)
            r = _add_finite(self, other, other._sign ^ 1, context)
            if r is not None:
                return r
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _add(self, other.copy_negate(), context or getcontext(), other)

    def __rsub__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _add(other, self.copy_negate(), context or getcontext(), self)

    def __mul__(self, other, context=None):
        if type(other) is Decimal or (type(other) is int and type(self) is Decimal):
            r = _dec_mul(self, other, _current[0] if context is None else context)
            if r is not None:
                return r
        if type(other) is Decimal and not self._special and not other._special:
            if context is None:
                context = _current[0]
                if context is None:
                    context = getcontext()
            coeff = self._int * other._int
            exp = self._exp + other._exp
            d = _new(Decimal)
            d._sign = self._sign ^ other._sign
            d._int = coeff
            d._exp = exp
            d._special = ""
            prec = context.prec
            if (coeff < (_SMALL if prec > 14 else _P10[prec]) and context.Emin <= exp
                    and exp <= context.Emax - prec + 1):
                return d
            return d._fix(context)
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _mul(self, other, context or getcontext())

    def __rmul__(self, other, context=None):
        if type(other) is int and type(self) is Decimal:
            r = _dec_mul(self, other, _current[0] if context is None else context)
            if r is not None:
                return r
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _mul(other, self, context or getcontext())

    def __truediv__(self, other, context=None):
        if context is None:
            context = _current[0]
            if context is None:
                context = getcontext()
        # An int divisor needs no conversion first; the quotient is a Decimal either way.
        if type(other) is Decimal or (type(other) is int and type(self) is Decimal):
            r = _dec_div(self, other, context)
            if r is not None:
                return r
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _div(self, other, context)

    def __rtruediv__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _div(other, self, context or getcontext())

    def __floordiv__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _divmod(self, other, context or getcontext())[0]

    def __rfloordiv__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _divmod(other, self, context or getcontext())[0]

    def __mod__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _divmod(self, other, context or getcontext())[1]

    def __rmod__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _divmod(other, self, context or getcontext())[1]

    def __divmod__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _divmod(self, other, context or getcontext())

    def __rdivmod__(self, other, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _divmod(other, self, context or getcontext())

    def __pow__(self, other, modulo=None, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _pow(self, other, modulo, context or getcontext())

    def __rpow__(self, other, modulo=None, context=None):
        other = _convert(other)
        if other is NotImplemented:
            return other
        return _pow(other, self, modulo, context or getcontext())

    def divide_int(self, other, context=None):
        return self.__floordiv__(_convert(other, True), context)

    def remainder_near(self, other, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        r = _special_result(self, other, context)
        if r is not None:
            return r
        if self._special == "F" or other.is_zero():
            return _nan_result(context, InvalidOperation)
        if other._special == "F":
            return self._fix(context)
        q = self.__truediv__(other, Context(prec=max(context.prec, 60) + _ndigits(self._int) + 5, traps=[]))
        n = int(q._to_integral(ROUND_HALF_EVEN, context, False))
        res = self.__sub__(_mul(other, Decimal(n), Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN, traps=[])),
                           Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN, traps=[]))
        return res._fix(context)

    def fma(self, other, third, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        third = _convert(third, True)
        exact = Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN, traps=[])
        product = _mul(self, other, exact)
        if product.is_nan() and not (self.is_nan() or other.is_nan()):
            return _nan_result(context, InvalidOperation)
        return _add(product, third, context)

    def sqrt(self, context=None):
        context = context or getcontext()
        r = _special_result(self, None, context)
        if r is not None:
            return r
        if self._int == 0 and not self._special:
            return _make(self._sign, 0, "", self._exp // 2)._fix(context)
        if self._sign == 1:
            return _nan_result(context, InvalidOperation)
        if self._special == "F":
            return self
        prec = context.prec
        ideal = self._exp // 2
        coeff = self._int
        exp = self._exp
        # Scale so the coefficient has at least 2*(prec+1) digits and the exponent is even.
        shift = max(2 * (prec + 1) - _ndigits(coeff), 0)
        if (exp - shift) % 2:
            shift += 1
        scaled = coeff * 10 ** shift
        root = _isqrt(scaled)
        exact = root * root == scaled
        rexp = (exp - shift) // 2
        if not exact:
            root = root * 10 + 1
            rexp -= 1
        else:
            root, k = _dec_strip(root, ideal - rexp)
            rexp += k
        saved = context.rounding
        ctx = context.copy()
        ctx.rounding = ROUND_HALF_EVEN
        ctx.flags = context.flags
        result = _make(0, root, "", rexp)._fix(ctx)
        return result

    def exp(self, context=None):
        context = context or getcontext()
        r = _special_result(self, None, context)
        if r is not None:
            return r
        if self._special == "F":
            return Decimal(0) if self._sign else self
        if self._int == 0:
            return Decimal(1)
        return _series_exp(self, context)

    def ln(self, context=None):
        context = context or getcontext()
        r = _special_result(self, None, context)
        if r is not None:
            return r
        if self._int == 0 and not self._special:
            return Decimal("-Infinity")
        if self._sign:
            return _nan_result(context, InvalidOperation)
        if self._special == "F":
            return self
        if self._int == 1 and self._exp == 0:
            return Decimal(0)
        return _series_ln(self, context)

    def log10(self, context=None):
        context = context or getcontext()
        r = _special_result(self, None, context)
        if r is not None:
            return r
        if self._int == 0 and not self._special:
            return Decimal("-Infinity")
        if self._sign:
            return _nan_result(context, InvalidOperation)
        if self._special == "F":
            return self
        s = str(self._int).rstrip("0")
        if s == "1":
            return Decimal(self._exp + len(str(self._int)) - 1)
        work = context.copy()
        work.prec = context.prec + 10
        work.traps = _signal_dict([])
        value = _series_ln(self, work).__truediv__(_series_ln(Decimal(10), work), work)
        result = value._fix(context)
        context._raise(Inexact)
        context._raise(Rounded)
        return result

    def logb(self, context=None):
        context = context or getcontext()
        r = _special_result(self, None, context)
        if r is not None:
            return r
        if self._special == "F":
            return Decimal("Infinity")
        if self._int == 0:
            context._raise(DivisionByZero)
            return Decimal("-Infinity")
        return Decimal(self.adjusted())._fix(context)

    def scaleb(self, other, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        r = _special_result(self, other, context)
        if r is not None:
            return r
        if other._special or other._exp != 0:
            return _nan_result(context, InvalidOperation)
        if self._special:
            return self
        n = int(other)
        return _make(self._sign, self._int, "", self._exp + n)._fix(context)

    def normalize(self, context=None):
        context = context or getcontext()
        if self._special:
            r = _special_result(self, None, context)
            return r if r is not None else self
        d = self._fix(context)
        if d._special:
            return d
        if d._int == 0:
            return _make(d._sign, 0, "", 0)
        coeff = d._int
        exp = d._exp
        exp_max = context.Emax if context.clamp == 0 else context.Etop()
        coeff, k = _dec_strip(coeff, exp_max - exp)
        return _make(d._sign, coeff, "", exp + k)

    reduce = normalize

    def quantize(self, exp, rounding=None, context=None):
        if context is None:
            context = _current[0]
            if context is None:
                context = getcontext()
        if type(exp) is not Decimal:
            exp = _convert(exp, True)
        if type(exp) is Decimal:
            r = _dec_quantize(self, exp, rounding, context)
            if r is not None:
                return r
        rounding = rounding or context.rounding
        if self._special or exp._special:
            r = _special_result(self, exp, context)
            if r is not None:
                return r
            if self._special == "F" and exp._special == "F":
                return self
            return _nan_result(context, InvalidOperation)
        target = exp._exp
        prec = context.prec
        emin = context.Emin
        emax = context.Emax
        if not (emin - prec + 1 <= target <= emax):
            return _nan_result(context, InvalidOperation)
        coeff = self._int
        if coeff == 0:
            return _make(self._sign, 0, "", target)._fix(context)
        # The adjusted exponent can pass Emax only when the digits may reach past
        # emax - exp + 1: a coefficient below 10**14 has too few digits for a far Emax.
        if (emax - self._exp < 14 or coeff >= _SMALL) and self._exp + len(str(coeff)) - 1 > emax:
            return _nan_result(context, InvalidOperation)
        if self._exp >= target:
            if self._exp != target:
                coeff = coeff * 10 ** (self._exp - target)
            inexact = False
            rounded = False
        else:
            coeff, inexact = _round_coeff(coeff, target - self._exp, self._sign, rounding)
            rounded = True
        if coeff >= (_P10[prec] if prec <= 14 else _SMALL) and coeff >= (_P10[prec] if prec < 80 else 10 ** prec):
            return _nan_result(context, InvalidOperation)
        result = _make(self._sign, coeff, "", target)
        if coeff and target < emin and target + len(str(coeff)) - 1 < emin:
            context._raise(Subnormal)
        if rounded:
            flags = context.flags
            if inexact:
                flags[Inexact] = True
            flags[Rounded] = True
            # Both are flagged before either trap is asked: one rounding raises both.
            if inexact and context.traps[Inexact]:
                context._raise(Inexact)
            if context.traps[Rounded]:
                context._raise(Rounded)
        return result

    def same_quantum(self, other, context=None):
        other = _convert(other, True)
        if self._special or other._special:
            return (self.is_nan() and other.is_nan()) or (self._special == "F" and other._special == "F")
        return self._exp == other._exp

    # -- comparisons ------------------------------------------------------------------------
    def _cmp(self, other):
        # Both finite or infinite (no NaN): -1, 0 or 1.
        if self._special == "F" or other._special == "F":
            a = 0 if self._special != "F" else (-1 if self._sign else 1)
            b = 0 if other._special != "F" else (-1 if other._sign else 1)
            if a == b:
                return 0
            if a == 0:
                return -b if b else 0
            return a if a != b else 0
        if self._int == 0 and other._int == 0:
            return 0
        if self._int == 0:
            return 1 if other._sign else -1
        if other._int == 0:
            return -1 if self._sign else 1
        if self._sign != other._sign:
            return -1 if self._sign else 1
        adj1 = self.adjusted()
        adj2 = other.adjusted()
        if adj1 != adj2:
            result = 1 if adj1 > adj2 else -1
        else:
            e = min(self._exp, other._exp)
            a = self._int * 10 ** (self._exp - e)
            b = other._int * 10 ** (other._exp - e)
            result = 0 if a == b else (1 if a > b else -1)
        return -result if self._sign else result

    def _cmp_other(self, other, context):
        if not isinstance(other, Decimal) and hasattr(other, "numerator") and hasattr(other, "denominator") and not isinstance(other, int):
            # A Fraction: compare self * denominator against the numerator.
            if self._special:
                return None
            lhs = _mul(self, Decimal(other.denominator), Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN, traps=[]))
            return lhs._cmp(Decimal(other.numerator))
        return None

    def __eq__(self, other, context=None):
        c = _dec_cmp(self, other)
        if c is not None:
            return c == 0
        if not self._special:
            if type(other) is Decimal:
                if not other._special:
                    return _cmp_finite(self, other) == 0
            elif type(other) is int:
                return _cmp_int(self, other) == 0
        context = context or getcontext()
        o = _convert_compare(self, other, context)
        if o is NotImplemented:
            return o
        if not isinstance(o, Decimal):
            c = self._cmp_other(o, context)
            return c == 0
        if self.is_nan() or o.is_nan():
            return False
        return self._cmp(o) == 0

    def _order(self, other, op):
        context = getcontext()
        o = _convert_compare(self, other, context)
        if o is NotImplemented:
            return o
        if not isinstance(o, Decimal):
            c = self._cmp_other(o, context)
            if c is None:
                context._raise(InvalidOperation)
                return False
            return op(c)
        if self.is_nan() or o.is_nan():
            context._raise(InvalidOperation)
            return False
        return op(self._cmp(o))

    # Two finite Decimals compare without the context: no signal can arise.
    def __lt__(self, other, context=None):
        c = _dec_cmp(self, other)
        if c is not None:
            return c < 0
        if not self._special:
            if type(other) is Decimal:
                if not other._special:
                    return _cmp_finite(self, other) < 0
            elif type(other) is int:
                return _cmp_int(self, other) < 0
        return self._order(other, _below)

    def __le__(self, other, context=None):
        c = _dec_cmp(self, other)
        if c is not None:
            return c <= 0
        if not self._special:
            if type(other) is Decimal:
                if not other._special:
                    return _cmp_finite(self, other) <= 0
            elif type(other) is int:
                return _cmp_int(self, other) <= 0
        return self._order(other, _below_or_equal)

    def __gt__(self, other, context=None):
        c = _dec_cmp(self, other)
        if c is not None:
            return c > 0
        if not self._special:
            if type(other) is Decimal:
                if not other._special:
                    return _cmp_finite(self, other) > 0
            elif type(other) is int:
                return _cmp_int(self, other) > 0
        return self._order(other, _above)

    def __ge__(self, other, context=None):
        c = _dec_cmp(self, other)
        if c is not None:
            return c >= 0
        if not self._special:
            if type(other) is Decimal:
                if not other._special:
                    return _cmp_finite(self, other) >= 0
            elif type(other) is int:
                return _cmp_int(self, other) >= 0
        return self._order(other, _above_or_equal)

    def compare(self, other, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        r = _special_result(self, other, context)
        if r is not None:
            return r
        return Decimal(self._cmp(other))

    def compare_signal(self, other, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        if self.is_nan() or other.is_nan():
            return _nan_result(context, InvalidOperation)
        return Decimal(self._cmp(other))

    def compare_total(self, other, context=None):
        other = _convert(other, True)
        def key(d):
            rank = 0
            if d._special == "N":
                rank = 3
            elif d._special == "n":
                rank = 4
            return rank
        if self._sign != other._sign:
            return Decimal(-1) if self._sign else Decimal(1)
        ka, kb = key(self), key(other)
        flip = -1 if self._sign else 1
        if ka or kb:
            if ka != kb:
                return Decimal(flip * (1 if ka > kb else -1))
            if self._int != other._int:
                return Decimal(flip * (1 if self._int > other._int else -1))
            return Decimal(0)
        c = self._cmp(other)
        if c == 0 and self._special == "":
            if self._exp != other._exp:
                c = 1 if self._exp > other._exp else -1
                c = c * flip
        return Decimal(c)

    def max(self, other, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        if self.is_nan() or other.is_nan():
            if self._special == "N" or other._special == "N":
                return _special_result(self, other, context)
            if self.is_nan() and other.is_nan():
                return self._fix_nan(context)
            return (other if self.is_nan() else self)._fix(context)
        c = self._cmp(other)
        if c == 0:
            c = self.compare_total(other)._cmp(Decimal(0))
        return (self if c >= 0 else other)._fix(context)

    def min(self, other, context=None):
        context = context or getcontext()
        other = _convert(other, True)
        if self.is_nan() or other.is_nan():
            if self._special == "N" or other._special == "N":
                return _special_result(self, other, context)
            if self.is_nan() and other.is_nan():
                return self._fix_nan(context)
            return (other if self.is_nan() else self)._fix(context)
        c = self._cmp(other)
        if c == 0:
            c = self.compare_total(other)._cmp(Decimal(0))
        return (self if c <= 0 else other)._fix(context)

    def max_mag(self, other, context=None):
        other = _convert(other, True)
        if self.is_nan() or other.is_nan():
            return self.max(other, context)
        c = self.copy_abs()._cmp(other.copy_abs())
        if c == 0:
            return self.max(other, context)
        return (self if c > 0 else other)._fix(context or getcontext())

    def min_mag(self, other, context=None):
        other = _convert(other, True)
        if self.is_nan() or other.is_nan():
            return self.min(other, context)
        c = self.copy_abs()._cmp(other.copy_abs())
        if c == 0:
            return self.min(other, context)
        return (self if c < 0 else other)._fix(context or getcontext())

    def __hash__(self):
        if self._special:
            if self._special == "N":
                raise TypeError("Cannot hash a signaling NaN value.")
            if self._special == "n":
                return object.__hash__(self)
            return -314159 if self._sign else 314159
        if self._exp < 0 and self._int % (10 ** -self._exp) != 0:
            # A value a float holds exactly hashes as that float, so equal keys meet in a dict.
            f = float(self)
            if Decimal.from_float(f)._cmp(self) == 0:
                return hash(f)
        if self._exp >= 0:
            exp_hash = pow(10, self._exp, _HASH_MODULUS)
        else:
            exp_hash = pow(_HASH_10INV, -self._exp, _HASH_MODULUS)
        h = self._int * exp_hash % _HASH_MODULUS
        ans = -h if self._sign else h
        return -2 if ans == -1 else ans

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    def __reduce__(self):
        return (type(self), (str(self),))


# The slot names and empty special of every finite Decimal, lent to the native steps that
# build one from scratch.
_LIKE = _make(0, 0, "", 0)

# The methods whose first lines hand the usual operands to the native steps above: their calls
# take those steps directly, and the methods run only for what the steps leave to them.
_SHORTCUT_DATA = (Decimal, _current, _LIKE)
for _name, _kind in (("__add__", "add"), ("__sub__", "sub"), ("__mul__", "mul"), ("__truediv__", "truediv"),
                     ("quantize", "quantize"), ("__eq__", "eq"), ("__lt__", "lt"), ("__le__", "le"),
                     ("__gt__", "gt"), ("__ge__", "ge"), ("__str__", "str"), ("__new__", "new"),
                     ("__format__", "format")):
    _dec_shortcut(getattr(Decimal, _name), _kind, _SHORTCUT_DATA)
del _name, _kind


def _below(c):
    return c < 0


def _below_or_equal(c):
    return c <= 0


def _above(c):
    return c > 0


def _above_or_equal(c):
    return c >= 0


def _cmp_finite(a, b):
    # -1, 0 or 1 for two finite values; exact on the signed coefficients when the exponents
    # are close, else by the general comparison.
    ea = a._exp
    eb = b._exp
    va = a._int
    vb = b._int
    if ea != eb:
        if ea < eb:
            if eb - ea > 40:
                return a._cmp(b)
            vb = vb * _P10[eb - ea]
        else:
            if ea - eb > 40:
                return a._cmp(b)
            va = va * _P10[ea - eb]
    if a._sign:
        va = -va
    if b._sign:
        vb = -vb
    if va == vb:
        return 0
    return 1 if va > vb else -1


def _cmp_int(a, n):
    # -1, 0 or 1 for a finite value against an integer, on signed coefficients brought to
    # one exponent when that is near; else by the general comparison.
    ea = a._exp
    va = -a._int if a._sign else a._int
    if ea < 0:
        if ea < -40:
            return _cmp_finite(a, _make(1 if n < 0 else 0, -n if n < 0 else n, "", 0))
        n = n * _P10[-ea]
    elif ea > 0:
        if ea > 40:
            return _cmp_finite(a, _make(1 if n < 0 else 0, -n if n < 0 else n, "", 0))
        va = va * _P10[ea]
    if va == n:
        return 0
    return 1 if va > n else -1


def _isqrt(n):
    # Newton's method on integers, from a start above the root.
    if n < 2:
        return n
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) // 2
        if y >= x:
            return x
        x = y


def _make_sub(cls, sign, coeff, special, exp):
    d = _new(cls)
    d._sign = sign
    d._int = coeff
    d._exp = exp
    d._special = special
    return d


def _overflow(sign, context):
    context._raise(Overflow)
    context._raise(Inexact)
    context._raise(Rounded)
    r = context.rounding
    to_inf = (r in (ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_HALF_DOWN, ROUND_UP)
              or (r == ROUND_CEILING and sign == 0) or (r == ROUND_FLOOR and sign == 1))
    if to_inf:
        return _make(sign, 0, "F", 0)
    return _make(sign, 10 ** context.prec - 1, "", context.Emax - context.prec + 1)


def _add(a, b, context, original_b=None):
    if a._special or b._special:
        r = _special_result(a, original_b if (original_b is not None and original_b.is_nan()) else b, context)
        if r is not None:
            return r
        if a._special == "F" and b._special == "F":
            if a._sign != b._sign:
                return _nan_result(context, InvalidOperation)
            return a
        if a._special == "F":
            return a
        return b
    exp = min(a._exp, b._exp)
    if a._int == 0 and b._int == 0:
        sign = a._sign & b._sign
        if a._sign != b._sign and context.rounding == ROUND_FLOOR:
            sign = 1
        return _make(sign, 0, "", exp)._fix(context)
    if a._int == 0:
        exp = max(min(a._exp, b._exp), b._exp - context.prec - 1) if False else exp
        return _make(b._sign, b._int * 10 ** (b._exp - exp), "", exp)._fix(context)
    if b._int == 0:
        return _make(a._sign, a._int * 10 ** (a._exp - exp), "", exp)._fix(context)
    ca, ea, cb, eb = a._int, a._exp, b._int, b._exp
    adj_a = ea + _ndigits(ca) - 1
    adj_b = eb + _ndigits(cb) - 1
    # An operand far below the other only matters as a sticky digit for the rounding. That
    # digit goes below the other operand's last digit too: else a carry through its trailing
    # nines would reach digits the exact sum leaves alone.
    limit = max(adj_a, adj_b) - context.prec - 3
    if adj_a < adj_b:
        low = min(limit, eb)
        if ea < low and adj_a < low:
            ca, ea = _sticky(ca, ea, low)
    elif adj_b < adj_a:
        low = min(limit, ea)
        if eb < low and adj_b < low:
            cb, eb = _sticky(cb, eb, low)
    exp = min(ea, eb)
    va = ca * 10 ** (ea - exp)
    vb = cb * 10 ** (eb - exp)
    if a._sign:
        va = -va
    if b._sign:
        vb = -vb
    total = va + vb
    if total == 0:
        sign = 1 if context.rounding == ROUND_FLOOR else 0
        return _make(sign, 0, "", exp)._fix(context)
    return _make(1 if total < 0 else 0, abs(total), "", exp)._fix(context)


def _add_finite(a, b, bsign, context):
    # a + b for finite operands, b taken with the sign `bsign`, computed exactly and rounded
    # once; None where the general path decides: a zero sum (its sign has rules of its own)
    # or exponents so far apart that the exact sum would be needlessly long.
    ea = a._exp
    eb = b._exp
    if ea == eb:
        exp = ea
        va = a._int
        vb = b._int
    elif ea < eb:
        if eb - ea > 40:
            return None
        exp = ea
        va = a._int
        vb = b._int * _P10[eb - ea]
    else:
        if ea - eb > 40:
            return None
        exp = eb
        va = a._int * _P10[ea - eb]
        vb = b._int
    if a._sign:
        va = -va
    if bsign:
        vb = -vb
    total = va + vb
    if total == 0:
        return None
    d = _new(Decimal)
    if total < 0:
        d._sign = 1
        total = -total
    else:
        d._sign = 0
    d._int = total
    d._exp = exp
    d._special = ""
    prec = context.prec
    if (total < (_SMALL if prec > 14 else _P10[prec]) and context.Emin <= exp
            and exp <= context.Emax - prec + 1):
        return d
    return d._fix(context)


def _sticky(coeff, exp, limit):
    drop = limit - exp
    q, r = divmod(coeff, 10 ** drop)
    return (q * 10 + (1 if r else 0), limit - 1)


def _mul(a, b, context):
    if type(b) is Decimal:
        r = _dec_mul(a, b, context)
        if r is not None:
            return r
    sign = a._sign ^ b._sign
    if a._special or b._special:
        r = _special_result(a, b, context)
        if r is not None:
            return r
        if (a._special == "F" and b.is_zero()) or (b._special == "F" and a.is_zero()):
            return _nan_result(context, InvalidOperation)
        return _make(sign, 0, "F", 0)
    return _make(sign, a._int * b._int, "", a._exp + b._exp)._fix(context)


def _div(a, b, context):
    sign = a._sign ^ b._sign
    if a._special or b._special:
        r = _special_result(a, b, context)
        if r is not None:
            return r
        if a._special == "F" and b._special == "F":
            return _nan_result(context, InvalidOperation)
        if a._special == "F":
            return _make(sign, 0, "F", 0)
        context._raise(Clamped)
        return _make(sign, 0, "", context.Etiny())
    if b._int == 0:
        if a._int == 0:
            return _nan_result(context, DivisionUndefined)
        context._raise(DivisionByZero)
        return _make(sign, 0, "F", 0)
    ideal = a._exp - b._exp
    if a._int == 0:
        return _make(sign, 0, "", ideal)._fix(context)
    prec = context.prec
    ca = a._int
    cb = b._int
    if prec > 18 and ca < _SMALL and cb < _SMALL:
        # Short operands under a wide precision: a quotient that is exact within four more
        # digits (halves, quarters, eighths, ...) is found without long numbers. It is the
        # one the general way gives: the exact quotient at the exponent nearest the ideal.
        for k in range(5):
            if ca % cb == 0:
                q = ca // cb
                exp = ideal - k
                # A quotient that fits the context as it is needs no normalisation.
                if q < _SMALL and context.Emin <= exp and exp <= context.Emax - prec + 1:
                    return _make(sign, q, "", exp)
                return _make(sign, q, "", exp)._fix(context)
            ca *= 10
    shift = _ndigits(b._int) - _ndigits(a._int) + prec + 1
    if shift >= 0:
        q, r = divmod(a._int * (_P10[shift] if shift < 80 else 10 ** shift), b._int)
    else:
        q, r = divmod(a._int, b._int * (_P10[-shift] if shift > -80 else 10 ** (-shift)))
    exp = ideal - shift
    if r:
        if q % 5 == 0:
            q += 1
    else:
        # An exact quotient takes the exponent nearest the ideal one: its trailing zeros go
        # in one native step, as one division for each costs a long quotient dearly.
        q, k = _dec_strip(q, ideal - exp)
        exp += k
    return _make(sign, q, "", exp)._fix(context)


def _divmod(a, b, context):
    sign = a._sign ^ b._sign
    if a._special or b._special:
        r = _special_result(a, b, context)
        if r is not None:
            return (r, r)
        if a._special == "F":
            nan = _nan_result(context, InvalidOperation)
            return (nan, nan)
        return (_make(sign, 0, "", 0), a._fix(context))
    if b._int == 0:
        if a._int == 0:
            nan = _nan_result(context, DivisionUndefined)
            return (nan, nan)
        context._raise(DivisionByZero)
        return (_make(sign, 0, "F", 0), _nan_result(context, InvalidOperation))
    exp = min(a._exp, b._exp)
    va = a._int * 10 ** (a._exp - exp)
    vb = b._int * 10 ** (b._exp - exp)
    q, r = divmod(va, vb)
    if _ndigits(q) > context.prec:
        nan = _nan_result(context, DivisionImpossible)
        return (nan, nan)
    quotient = _make(sign, q, "", 0)
    remainder = _make(a._sign, r, "", exp)._fix(context)
    return (quotient, remainder)


def _pow(a, b, modulo, context):
    if modulo is not None:
        m = _convert(modulo, True)
        if a._special or b._special or m._special or a._exp or b._exp or m._exp or b._sign:
            return _nan_result(context, InvalidOperation)
        if m._int == 0:
            return _nan_result(context, InvalidOperation)
        v = pow(int(a), int(b), int(m))
        return Decimal(v)._fix(context)
    r = _special_result(a, b, context)
    if r is not None:
        return r
    if b._special == "" and b._int == 0:
        if a.is_zero():
            return _nan_result(context, InvalidOperation)
        return Decimal(1)._fix(context)
    integral = b._special == "" and (b._exp >= 0 or b._int % 10 ** (-b._exp) == 0)
    if a._special == "F" or a._int == 0:
        # 0**y and inf**y: a zero or an infinity; the sign is negative only for odd integral y.
        odd = integral and int(b) % 2 == 1
        sign = a._sign if odd else 0
        if a._sign and not integral:
            return _nan_result(context, InvalidOperation)
        positive_result = (b._sign == 0) == (a._special == "F")
        if positive_result:
            return _make(sign, 0, "F", 0)
        return _make(sign, 0, "", 0)
    if b._special == "F":
        mag = a.copy_abs()._cmp(Decimal(1))
        if a._sign:
            return _nan_result(context, InvalidOperation)
        if mag == 0:
            return _make(0, 10 ** (context.prec - 1), "", -(context.prec - 1))
        grows = (mag > 0) == (b._sign == 0)
        return _make(0, 0, "F", 0) if grows else _make(0, 0, "", 0)
    if integral:
        n = int(b)
        sign = a._sign if n % 2 else 0
        if abs(n) * max(a.adjusted() + 1, 1) > 10 * (context.Emax + context.prec + 10) and n > 0 and a.copy_abs()._cmp(Decimal(1)) > 0:
            return _overflow(sign, context)
        if n >= 0:
            exact = abs(n) <= 64 or _ndigits(a._int) * n <= context.prec * 4 + 64
            if exact:
                result = _make(sign, a._int ** n, "", a._exp * n)
                return result._fix(context)
            # The working precision's guard digits stop at MAX_PREC, the most a context holds.
            work = Context(prec=min(context.prec + _ndigits(n) + 10, MAX_PREC), rounding=ROUND_HALF_EVEN,
                           Emin=MIN_EMIN, Emax=MAX_EMAX, traps=[])
            result = _pow_square(_make(0, a._int, "", a._exp), n, work)
            result = _make(sign, result._int, "", result._exp)
            context._raise(Inexact)
            return result._fix(context)
        m = -n
        work = Context(prec=min(context.prec + _ndigits(m) + 10, MAX_PREC), rounding=ROUND_HALF_EVEN,
                       Emin=MIN_EMIN, Emax=MAX_EMAX, traps=[])
        if m <= 64:
            denom = _make(0, a._int ** m, "", a._exp * m)
        else:
            denom = _pow_square(_make(0, a._int, "", a._exp), m, work)
        result = _div(Decimal(1), denom, context)
        if result._special == "":
            result = _make(sign, result._int, "", result._exp)
        return result
    if a._sign:
        return _nan_result(context, InvalidOperation)
    work = Context(prec=context.prec + 15, rounding=ROUND_HALF_EVEN, Emin=MIN_EMIN, Emax=MAX_EMAX, traps=[])
    value = _series_exp(_mul(b, _series_ln(a, work), work), work)
    result = value._fix(context)
    context._raise(Inexact)
    context._raise(Rounded)
    return result


def _pow_square(base, n, work):
    result = Decimal(1)
    while n:
        if n & 1:
            result = _mul(result, base, work)
        n >>= 1
        if n:
            base = _mul(base, base, work)
    return result


def _series_exp(x, context):
    # e**x: halve x until it is small, sum the Taylor series, then square back.
    work = Context(prec=context.prec + 12, rounding=ROUND_HALF_EVEN, Emin=MIN_EMIN, Emax=MAX_EMAX, traps=[])
    if x.adjusted() > 20:
        return _overflow(0, context) if x._sign == 0 else _make(0, 0, "", context.Etiny())._fix(context)
    halvings = 0
    y = x
    while y.copy_abs()._cmp(Decimal("0.01")) > 0:
        y = _div(y, Decimal(2), work)
        halvings += 1
    total = Decimal(1)
    term = Decimal(1)
    k = 1
    while True:
        term = _div(_mul(term, y, work), Decimal(k), work)
        if term.is_zero() or term.adjusted() < total.adjusted() - work.prec - 2:
            break
        total = _add(total, term, work)
        k += 1
    for _ in range(halvings):
        total = _mul(total, total, work)
    result = total._fix(context)
    context._raise(Inexact)
    context._raise(Rounded)
    return result


_LN10_CACHE = {}


def _ln_core(x, work):
    # ln for 0.5 <= x <= 5 by the series 2*atanh((x-1)/(x+1)).
    z = _div(_add(x, Decimal(-1), work), _add(x, Decimal(1), work), work)
    z2 = _mul(z, z, work)
    total = z
    term = z
    k = 3
    while True:
        term = _mul(term, z2, work)
        part = _div(term, Decimal(k), work)
        if part.is_zero() or part.adjusted() < total.adjusted() - work.prec - 2:
            break
        total = _add(total, part, work)
        k += 2
    return _mul(total, Decimal(2), work)


def _series_ln(x, context):
    work = Context(prec=context.prec + 12, rounding=ROUND_HALF_EVEN, Emin=MIN_EMIN, Emax=MAX_EMAX, traps=[])
    k = x.adjusted()
    m = _make(0, x._int, "", x._exp - k)
    lnm = _ln_core(m, work)
    if k:
        key = work.prec
        if key not in _LN10_CACHE:
            _LN10_CACHE[key] = _ln_core(Decimal(10), work)
        lnm = _add(lnm, _mul(Decimal(k), _LN10_CACHE[key], work), work)
    result = lnm._fix(context)
    context._raise(Inexact)
    context._raise(Rounded)
    return result


def _parse_spec(spec):
    # [[fill]align][sign][z][#][0][width][grouping][.precision][type]
    fill = " "
    align = None
    i = 0
    if len(spec) >= 2 and spec[1] in "<>=^":
        fill = spec[0]
        align = spec[1]
        i = 2
    elif spec[:1] in ("<", ">", "=", "^"):
        align = spec[0]
        i = 1
    sign = "-"
    if spec[i:i + 1] in ("+", "-", " ") and spec[i:i + 1]:
        sign = spec[i]
        i += 1
    zneg = False
    if spec[i:i + 1] == "z":
        zneg = True
        i += 1
    alt = False
    if spec[i:i + 1] == "#":
        alt = True
        i += 1
    zero = False
    if spec[i:i + 1] == "0":
        zero = True
        i += 1
    width = ""
    while spec[i:i + 1].isdigit():
        width += spec[i]
        i += 1
    group = ""
    if spec[i:i + 1] == ",":
        group = spec[i]
        i += 1
    prec = None
    if spec[i:i + 1] == ".":
        i += 1
        digits = ""
        while spec[i:i + 1].isdigit():
            digits += spec[i]
            i += 1
        if not digits:
            raise ValueError("invalid format string")
        prec = int(digits)
    kind = spec[i:]
    if len(kind) > 1 or (kind and kind not in "eEfFgGn%"):
        raise ValueError("invalid format string")
    if zero and align is None:
        fill = "0"
        align = "="
    return fill, align, sign, zneg, alt, int(width) if width else 0, group, prec, kind


def _group_digits(intpart, sep):
    if not sep:
        return intpart
    out = []
    while len(intpart) > 3:
        out.insert(0, intpart[-3:])
        intpart = intpart[:-3]
    out.insert(0, intpart)
    return sep.join(out)


def _format_decimal(d, spec):
    fill, align, sign_opt, zneg, alt, width, group, prec, kind = _parse_spec(spec)
    context = getcontext()
    rounding = context.rounding
    negative = d._sign == 1
    if d._special:
        body = "Infinity" if d._special == "F" else ("NaN" if d._special == "n" else "sNaN")
        if d._special != "F" and d._int:
            body += str(d._int)
        if kind == "%":
            body += "%"
    else:
        if kind == "":
            kind_eff = "g" if prec is not None else ""
        else:
            kind_eff = kind
        value = d
        if kind_eff == "%":
            value = _make(d._sign, d._int, "", d._exp + 2)
        coeff = value._int
        exp = value._exp
        if kind_eff in ("e", "E"):
            if prec is not None:
                digits = _ndigits(coeff)
                if digits > prec + 1:
                    coeff, _ = _round_coeff(coeff, digits - prec - 1, d._sign, rounding)
                    exp += digits - prec - 1
                    if _ndigits(coeff) > prec + 1:
                        coeff //= 10
                        exp += 1
                elif digits < prec + 1 and coeff:
                    coeff = coeff * 10 ** (prec + 1 - digits)
                    exp -= prec + 1 - digits
                elif coeff == 0:
                    coeff = 0
                    exp = exp - prec
        elif kind_eff in ("f", "F", "%"):
            if prec is not None:
                target = -prec
                if exp < target:
                    coeff, _ = _round_coeff(coeff, target - exp, d._sign, rounding)
                else:
                    coeff = coeff * 10 ** (exp - target)
                exp = target
        elif kind_eff in ("g", "G", "n"):
            if prec is not None:
                p = prec if prec else 1
                digits = _ndigits(coeff)
                if digits > p:
                    coeff, _ = _round_coeff(coeff, digits - p, d._sign, rounding)
                    exp += digits - p
                    if _ndigits(coeff) > p:
                        coeff //= 10
                        exp += 1
        digits = str(coeff)
        leftdigits = exp + len(digits)
        if kind_eff in ("e", "E"):
            dotplace = 1
        elif kind_eff in ("f", "F", "%"):
            dotplace = leftdigits
        elif kind_eff in ("g", "G", "n") and prec is not None:
            p = prec if prec else 1
            dotplace = leftdigits if (-6 < leftdigits <= p) or (exp <= 0 and leftdigits > -6) else 1
            if exp > 0 and leftdigits <= p:
                dotplace = leftdigits
        else:
            dotplace = leftdigits if (exp <= 0 and leftdigits > -6) else 1
        if coeff == 0 and kind_eff in ("e", "E") and prec is None:
            dotplace = 1
        if dotplace <= 0:
            intpart = "0"
            fracpart = "0" * (-dotplace) + digits
        elif dotplace >= len(digits):
            intpart = digits + "0" * (dotplace - len(digits))
            fracpart = ""
        else:
            intpart = digits[:dotplace]
            fracpart = digits[dotplace:]
        e = leftdigits - dotplace
        if kind_eff in ("f", "F", "%"):
            expart = ""
        elif kind_eff in ("e", "E"):
            expart = ("E" if kind_eff == "E" else "e") + ("+" if e >= 0 else "-") + "%02d" % abs(e) if False else ("E" if kind_eff == "E" else "e") + ("+" if e >= 0 else "-") + str(abs(e))
        elif e == 0 and dotplace == leftdigits:
            expart = ""
        else:
            if kind_eff in ("G",):
                mark = "E"
            elif kind_eff in ("g", "n"):
                mark = "e"
            else:
                mark = "E" if context.capitals else "e"
            expart = mark + ("+" if e >= 0 else "-") + str(abs(e))
        if zneg and coeff == 0:
            negative = False
        intpart = _group_digits(intpart, group)
        body = intpart + ("." + fracpart if fracpart or alt else "") + expart
        if kind_eff == "%":
            body += "%"
    if negative:
        sign_text = "-"
    elif sign_opt == "+":
        sign_text = "+"
    elif sign_opt == " ":
        sign_text = " "
    else:
        sign_text = ""
    if align is None:
        align = ">" if False else "<" if False else ">"
    pad = width - len(sign_text) - len(body)
    if pad <= 0:
        return sign_text + body
    if align == "=":
        if fill == "0" and group and not d._special:
            # Zero padding continues the grouping.
            core = body
            while len(sign_text) + len(core) < width:
                raw = core.replace(group, "")
                intlen = len(raw.split(".")[0].split("e")[0].split("E")[0].rstrip("%"))
                core = _group_digits("0" + raw[:intlen], group) + core[len(_group_digits(raw[:intlen], group)):]
            return sign_text + core
        return sign_text + fill * pad + body
    if align == "<":
        return sign_text + body + fill * pad
    if align == "^":
        left = pad // 2
        return fill * left + sign_text + body + fill * (pad - left)
    return fill * pad + sign_text + body


numbers.Number.register(Decimal)
