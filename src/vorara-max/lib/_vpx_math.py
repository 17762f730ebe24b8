# The math functions the built-in math module does not carry itself, written on the ones it
# does: integer functions, exact summation, the float decompositions and the special functions.
import math as _m
import struct as _struct

_inf = float("inf")
_nan = float("nan")


def _int_arg(name, x):
    if isinstance(x, bool):
        return int(x)
    if isinstance(x, int):
        return x
    if isinstance(x, float):
        raise TypeError("'float' object cannot be interpreted as an integer")
    index = getattr(type(x), "__index__", None)
    if index is None:
        raise TypeError("'" + type(x).__name__ + "' object cannot be interpreted as an integer")
    return index(x)


def _float_arg(x):
    if isinstance(x, float):
        return x
    if isinstance(x, (int, bool)):
        return float(x)
    conv = getattr(type(x), "__float__", None)
    if conv is None:
        conv = getattr(type(x), "__index__", None)
        if conv is None:
            raise TypeError("must be real number, not " + type(x).__name__)
        return float(conv(x))
    return conv(x)


def factorial(n):
    if isinstance(n, float):
        raise TypeError("'float' object cannot be interpreted as an integer")
    n = _int_arg("factorial", n)
    if n < 0:
        raise ValueError("factorial() not defined for negative values")
    return _range_product(1, n)


def _range_product(low, high):
    # The product low * (low + 1) * ... * high, split in halves to keep the factors balanced.
    if high < low:
        return 1
    if high - low < 16:
        result = 1
        for k in range(low, high + 1):
            result *= k
        return result
    mid = (low + high) // 2
    return _range_product(low, mid) * _range_product(mid + 1, high)


def isqrt(n):
    n = _int_arg("isqrt", n)
    if n < 0:
        raise ValueError("isqrt() argument must be nonnegative")
    if n == 0:
        return 0
    x = 1 << ((n.bit_length() + 1) // 2)
    while True:
        y = (x + n // x) // 2
        if y >= x:
            return x
        x = y


def comb(n, k):
    n = _int_arg("comb", n)
    k = _int_arg("comb", k)
    if n < 0:
        raise ValueError("n must be a non-negative integer")
    if k < 0:
        raise ValueError("k must be a non-negative integer")
    if k > n:
        return 0
    k = min(k, n - k)
    result = 1
    for i in range(1, k + 1):
        result = result * (n - k + i) // i
    return result


def perm(n, k=None):
    n = _int_arg("perm", n)
    if k is None:
        return factorial(n)
    k = _int_arg("perm", k)
    if n < 0:
        raise ValueError("n must be a non-negative integer")
    if k < 0:
        raise ValueError("k must be a non-negative integer")
    if k > n:
        return 0
    return _range_product(n - k + 1, n)


def prod(iterable, *, start=1):
    result = start
    for x in iterable:
        result = result * x
    return result


def lcm(*integers):
    result = 1
    for x in integers:
        x = _int_arg("lcm", x)
        if x == 0:
            result = 0
        elif result != 0:
            result = abs(result * x) // _m.gcd(result, x)
    return abs(result)


def fsum(seq):
    # Exact rational sum of the floats, rounded once at the end.
    num = 0
    den = 1
    special = None
    for x in seq:
        x = _float_arg(x)
        if x != x or x in (_inf, -_inf):
            if special is None:
                special = x
            elif x != x or special != special:
                special = _nan
            elif special != x:
                raise ValueError("-inf + inf in fsum")
            continue
        n, d = x.as_integer_ratio()
        if d == den:
            num += n
        elif d > den:
            num = num * (d // den) + n
            den = d
        else:
            num += n * (den // d)
    if special is not None:
        return special
    try:
        return num / den
    except OverflowError:
        raise OverflowError("intermediate overflow in fsum")


def _bits(x):
    return _struct.unpack("<q", _struct.pack("<d", x))[0]


def _from_bits(b):
    return _struct.unpack("<d", _struct.pack("<q", b))[0]


def frexp(x):
    x = _float_arg(x)
    if x == 0.0 or x != x or x in (_inf, -_inf):
        return (x, 0)
    b = _bits(x)
    exp = (b >> 52) & 0x7FF
    if exp == 0:
        # Subnormal: scale into the normal range first.
        m, e = frexp(x * 18014398509481984.0)
        return (m, e - 54)
    mant = _from_bits((b & ~(0x7FF << 52)) | (1022 << 52))
    return (mant, exp - 1022)


def ldexp(x, i):
    x = _float_arg(x)
    if not isinstance(i, int):
        raise TypeError("Expected an int as second argument to ldexp.")
    if x == 0.0 or x != x or x in (_inf, -_inf):
        return x
    if i > 2200:
        raise OverflowError("math range error")
    if i < -2200:
        return _m.copysign(0.0, x)
    m, e = frexp(x)
    total = e + i
    if total > 1024:
        raise OverflowError("math range error")
    # m * 2**total, applied in steps that stay exact until the last one.
    result = m
    while total > 1000:
        result *= 2.0 ** 1000
        total -= 1000
    while total < -1000:
        result *= 2.0 ** -1000
        total += 1000
    if total < -1021:
        # Round once into the subnormal range.
        result *= 2.0 ** (total + 1000)
        result *= 2.0 ** -1000
        return result
    return result * 2.0 ** total


def modf(x):
    x = _float_arg(x)
    if x in (_inf, -_inf):
        return (_m.copysign(0.0, x), x)
    if x != x:
        return (x, x)
    whole = float(_m.trunc(x))
    whole = _m.copysign(whole, x)
    return (_m.copysign(x - whole, x), whole)


def nextafter(x, y, *, steps=None):
    x = _float_arg(x)
    y = _float_arg(y)
    if x != x or y != y:
        return _nan
    if x == y:
        return y
    if x == 0.0:
        return _m.copysign(_from_bits(1), y)
    b = _bits(x)
    if (y > x) == (x > 0.0):
        b += 1
    else:
        b -= 1
    return _from_bits(b)


def ulp(x):
    x = _float_arg(x)
    if x != x:
        return x
    x = abs(x)
    if x == _inf:
        return x
    nxt = nextafter(x, _inf)
    if nxt == _inf:
        return x - nextafter(x, -_inf)
    return nxt - x


def remainder(x, y):
    x = _float_arg(x)
    y = _float_arg(y)
    if x != x:
        return x
    if y != y:
        return y
    if x in (_inf, -_inf) or y == 0.0:
        raise ValueError("math domain error")
    if y in (_inf, -_inf):
        return x
    absx = abs(x)
    absy = abs(y)
    m = _m.fmod(absx, absy)
    c = absy - m
    if m < c:
        r = m
    elif m > c:
        r = -c
    else:
        # Exactly halfway: choose the even multiple.
        r = m - 2.0 * _m.fmod(0.5 * (absx - m), absy)
    return _m.copysign(1.0, x) * r


def exp2(x):
    x = _float_arg(x)
    try:
        return 2.0 ** x
    except OverflowError:
        raise OverflowError("math range error")


def cbrt(x):
    x = _float_arg(x)
    if x == 0.0 or x != x or x in (_inf, -_inf):
        return x
    y = abs(x) ** (1.0 / 3.0)
    # One Newton step brings the root to the nearest float in nearly every case.
    y = y - (y * y * y - abs(x)) / (3.0 * y * y)
    return _m.copysign(y, x)


def expm1(x):
    x = _float_arg(x)
    if abs(x) < 1e-5:
        return x + x * x / 2.0 + x * x * x / 6.0
    u = _m.exp(x)
    if u == 1.0:
        return x
    if u - 1.0 == -1.0:
        return -1.0
    return (u - 1.0) * x / _m.log(u)


def log1p(x):
    x = _float_arg(x)
    if x <= -1.0:
        if x == -1.0:
            raise ValueError("math domain error")
        raise ValueError("math domain error")
    u = 1.0 + x
    if u == 1.0:
        return x
    return _m.log(u) * x / (u - 1.0)


def asinh(x):
    x = _float_arg(x)
    if x == 0.0 or x != x or x in (_inf, -_inf):
        return x
    a = abs(x)
    if a > 1e150:
        r = _m.log(a) + _m.log(2.0)
    else:
        r = log1p(a + a * a / (1.0 + _m.sqrt(1.0 + a * a)))
    return _m.copysign(r, x)


def acosh(x):
    x = _float_arg(x)
    if x < 1.0:
        raise ValueError("math domain error")
    if x > 1e150:
        return _m.log(x) + _m.log(2.0)
    t = x - 1.0
    return log1p(t + _m.sqrt(2.0 * t + t * t))


def atanh(x):
    x = _float_arg(x)
    if x >= 1.0 or x <= -1.0:
        raise ValueError("math domain error")
    a = abs(x)
    r = 0.5 * log1p(2.0 * a / (1.0 - a))
    return _m.copysign(r, x)


def dist(p, q):
    p = tuple(p)
    q = tuple(q)
    if len(p) != len(q):
        raise ValueError("both points must have the same number of dimensions")
    total = 0.0
    scale = 0.0
    diffs = [abs(_float_arg(a) - _float_arg(b)) for a, b in zip(p, q)]
    for d in diffs:
        if d == _inf:
            return _inf
        if d != d:
            scale = _nan
        elif scale == scale and d > scale:
            scale = d
    if scale != scale:
        return _nan
    if scale == 0.0:
        return 0.0
    for d in diffs:
        r = d / scale
        total += r * r
    return scale * _m.sqrt(total)


# erf and erfc: the series erf(x) = 2/sqrt(pi) * exp(-x^2) * sum 2^n x^(2n+1) / (2n+1)!!
# near zero, and the continued fraction of erfc, summed from its tail, for the larger values.
_SQRT_PI = 1.772453850905516


def _erf_series(x):
    x2 = x * x
    term = x
    total = x
    n = 1
    while n < 200:
        term = term * 2.0 * x2 / (2.0 * n + 1.0)
        total += term
        if abs(term) < 1e-17 * abs(total):
            break
        n += 1
    return 2.0 / _SQRT_PI * _m.exp(-x2) * total


def _erfc_cf(x):
    if x >= 30.0:
        return 0.0
    f = x
    k = 120
    while k >= 1:
        f = x + (k / 2.0) / f
        k -= 1
    return _m.exp(-x * x) / _SQRT_PI / f


def erf(x):
    x = _float_arg(x)
    if x != x:
        return x
    a = abs(x)
    if a < 1.5:
        return _erf_series(x)
    r = _erfc_cf(a)
    return 1.0 - r if x > 0.0 else r - 1.0


def erfc(x):
    x = _float_arg(x)
    if x != x:
        return x
    a = abs(x)
    if a < 1.5:
        return 1.0 - _erf_series(x)
    r = _erfc_cf(a)
    return r if x > 0.0 else 2.0 - r


# gamma and lgamma: the Lanczos approximation (g = 7, nine terms), with the reflection
# formula below one half.
_LANCZOS_G = 7.0
_LANCZOS = (0.99999999999980993, 676.5203681218851, -1259.1392167224028,
            771.32342877765313, -176.61502916214059, 12.507343278686905,
            -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7)


def _lanczos_sum(x):
    acc = _LANCZOS[0]
    for i in range(1, 9):
        acc += _LANCZOS[i] / (x + i - 1.0)
    return acc


def gamma(x):
    x = _float_arg(x)
    if x != x:
        return x
    if x == _inf:
        return x
    if x == -_inf or (x <= 0.0 and x == _m.floor(x)):
        raise ValueError("math domain error")
    if x == _m.floor(x) and x <= 23.0:
        return float(factorial(int(x) - 1))
    if x < 0.5:
        return _m.pi / (_m.sin(_m.pi * x) * gamma(1.0 - x))
    if x > 171.7:
        raise OverflowError("math range error")
    t = x - 1.0 + _LANCZOS_G + 0.5
    base = x - 0.5
    # t ** base may overflow on its own; take it in two halves.
    half = t ** (base / 2.0)
    return _m.sqrt(2.0 * _m.pi) * half * (half * _m.exp(-t)) * _lanczos_sum(x)


def lgamma(x):
    x = _float_arg(x)
    if x != x:
        return x
    if x in (_inf, -_inf):
        return _inf
    if x <= 0.0 and x == _m.floor(x):
        raise ValueError("math domain error")
    if x == 1.0 or x == 2.0:
        return 0.0
    if x < 0.5:
        return _m.log(_m.pi / abs(_m.sin(_m.pi * x))) - lgamma(1.0 - x)
    t = x - 1.0 + _LANCZOS_G + 0.5
    return (0.5 * _m.log(2.0 * _m.pi) + (x - 0.5) * _m.log(t) - t
            + _m.log(_lanczos_sum(x)))
