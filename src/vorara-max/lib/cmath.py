# Mathematical functions of complex numbers, on the real and imaginary parts with the math
# module's functions; branch cuts follow the usual conventions (signed zeros choose the side).

import math

__all__ = ["acos", "acosh", "asin", "asinh", "atan", "atanh", "cos", "cosh", "e", "exp",
           "inf", "infj", "isclose", "isfinite", "isinf", "isnan", "log", "log10", "nan",
           "nanj", "phase", "pi", "polar", "rect", "sin", "sinh", "sqrt", "tan", "tanh", "tau"]

pi = math.pi
e = math.e
tau = 2 * math.pi
inf = float("inf")
nan = float("nan")
infj = complex(0.0, inf)
nanj = complex(0.0, nan)

_LN2 = 0.6931471805599453
_LARGE = 2.0 ** 28


def _log1p(x):
    u = 1.0 + x
    if u == 1.0:
        return x
    return math.log(u) * x / (u - 1.0)


def _asinh(x):
    if x != x or x in (inf, -inf):
        return x
    a = abs(x)
    if a > _LARGE:
        r = math.log(a) + _LN2
    elif a > 2.0:
        r = math.log(2.0 * a + 1.0 / (math.sqrt(x * x + 1.0) + a))
    else:
        t = x * x
        r = _log1p(a + t / (1.0 + math.sqrt(1.0 + t)))
    return math.copysign(r, x)


def _z(x):
    if isinstance(x, complex):
        return x
    if hasattr(x, "__complex__"):
        return x.__complex__()
    if isinstance(x, (int, float)) or hasattr(x, "__float__"):
        return complex(float(x), 0.0)
    raise TypeError("must be real number, not " + type(x).__name__)


def phase(z):
    z = _z(z)
    return math.atan2(z.imag, z.real)


def polar(z):
    z = _z(z)
    return (math.hypot(z.real, z.imag), math.atan2(z.imag, z.real))


def rect(r, phi):
    r = float(r)
    phi = float(phi)
    if phi == 0.0:
        return complex(r, phi * r if r == r and r not in (inf, -inf) else 0.0)
    return complex(r * math.cos(phi), r * math.sin(phi))


def isfinite(z):
    z = _z(z)
    return math.isfinite(z.real) and math.isfinite(z.imag)


def isinf(z):
    z = _z(z)
    return math.isinf(z.real) or math.isinf(z.imag)


def isnan(z):
    z = _z(z)
    return math.isnan(z.real) or math.isnan(z.imag)


def isclose(a, b, *, rel_tol=1e-09, abs_tol=0.0):
    a = _z(a)
    b = _z(b)
    if rel_tol < 0.0 or abs_tol < 0.0:
        raise ValueError("tolerances must be non-negative")
    if a == b:
        return True
    if isinf(a) or isinf(b):
        return False
    diff = abs(a - b)
    return diff <= rel_tol * abs(b) or diff <= rel_tol * abs(a) or diff <= abs_tol


def sqrt(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if x == 0.0 and y == 0.0:
        return complex(0.0, y)
    if math.isinf(y):
        return complex(inf, y)
    if math.isnan(x):
        return complex(x, x)
    if math.isinf(x):
        if x > 0:
            return complex(x, math.copysign(0.0, y) if y == y else y)
        return complex(abs(y - y) if y == y else y, math.copysign(inf, y))
    ax = abs(x)
    ay = abs(y)
    if ax < 2.2250738585072014e-308 and ay < 2.2250738585072014e-308:
        ax = math.ldexp(ax, 53)
        s = math.ldexp(math.sqrt(ax + math.hypot(ax, math.ldexp(ay, 53))), -27)
    else:
        ax = ax / 8.0
        s = 2.0 * math.sqrt(ax + math.hypot(ax, ay / 8.0))
    d = ay / (2.0 * s)
    if x >= 0.0:
        return complex(s, math.copysign(d, y))
    return complex(d, math.copysign(s, y))


def exp(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if y == 0.0:
        return complex(math.exp(x), y)
    l = math.exp(x)
    return complex(l * math.cos(y), l * math.sin(y))


def log(z, base=None):
    z = _z(z)
    x = z.real
    y = z.imag
    ax = abs(x)
    ay = abs(y)
    if ax == 0.0 and ay == 0.0:
        raise ValueError("math domain error")
    if ax > 1e307 or ay > 1e307:
        real = math.log(math.hypot(ax / 2.0, ay / 2.0)) + _LN2
    else:
        h = math.hypot(ax, ay)
        if 0.71 <= h <= 1.73:
            am = max(ax, ay)
            an = min(ax, ay)
            real = _log1p((am - 1) * (am + 1) + an * an) / 2.0
        else:
            real = math.log(h)
    result = complex(real, math.atan2(y, x))
    if base is not None:
        b = log(base)
        return result / b
    return result


def log10(z):
    r = log(z)
    return complex(r.real / math.log(10.0), r.imag / math.log(10.0))


def sinh(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if y == 0.0:
        return complex(math.sinh(x), y)
    return complex(math.sinh(x) * math.cos(y), math.cosh(x) * math.sin(y))


def cosh(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if y == 0.0:
        return complex(math.cosh(x), y * x if x == x else 0.0)
    return complex(math.cosh(x) * math.cos(y), math.sinh(x) * math.sin(y))


def tanh(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if abs(x) > 354.0:
        return complex(math.copysign(1.0, x), 4.0 * math.sin(y) * math.cos(y) * math.exp(-2.0 * abs(x)))
    tx = math.tanh(x)
    ty = math.tan(y)
    cx = 1.0 / math.cosh(x)
    txty = tx * ty
    denom = 1.0 + txty * txty
    return complex(tx * (1.0 + ty * ty) / denom, ((ty / denom) * cx) * cx)


def sin(z):
    z = _z(z)
    r = sinh(complex(-z.imag, z.real))
    return complex(r.imag, -r.real)


def cos(z):
    z = _z(z)
    return cosh(complex(-z.imag, z.real))


def tan(z):
    z = _z(z)
    r = tanh(complex(-z.imag, z.real))
    return complex(r.imag, -r.real)


def asinh(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if abs(x) > _LARGE or abs(y) > _LARGE:
        if y >= 0:
            real = math.copysign(math.log(math.hypot(x / 2.0, y / 2.0)) + _LN2 * 2.0, x)
        else:
            real = -math.copysign(math.log(math.hypot(x / 2.0, y / 2.0)) + _LN2 * 2.0, -x)
        return complex(real, math.atan2(y, abs(x)))
    s1 = sqrt(complex(1.0 + y, -x))
    s2 = sqrt(complex(1.0 - y, x))
    return complex(_asinh(s1.real * s2.imag - s2.real * s1.imag),
                   math.atan2(y, s1.real * s2.real - s1.imag * s2.imag))


def asin(z):
    z = _z(z)
    r = asinh(complex(-z.imag, z.real))
    return complex(r.imag, -r.real)


def acos(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if abs(x) > _LARGE or abs(y) > _LARGE:
        real = math.atan2(abs(y), x)
        if x < 0:
            imag = -math.copysign(math.log(math.hypot(x / 2.0, y / 2.0)) + _LN2 * 2.0, y)
        else:
            imag = math.copysign(math.log(math.hypot(x / 2.0, y / 2.0)) + _LN2 * 2.0, -y)
        return complex(real, imag)
    s1 = sqrt(complex(1.0 - x, -y))
    s2 = sqrt(complex(1.0 + x, y))
    return complex(2.0 * math.atan2(s1.real, s2.real), _asinh(s2.real * s1.imag - s2.imag * s1.real))


def acosh(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if abs(x) > _LARGE or abs(y) > _LARGE:
        return complex(math.log(math.hypot(x / 2.0, y / 2.0)) + _LN2 * 2.0, math.atan2(y, x))
    s1 = sqrt(complex(x - 1.0, y))
    s2 = sqrt(complex(x + 1.0, y))
    return complex(_asinh(s1.real * s2.real + s1.imag * s2.imag), 2.0 * math.atan2(s1.imag, s2.real))


def atanh(z):
    z = _z(z)
    x = z.real
    y = z.imag
    if x < 0 or (x == 0 and math.copysign(1.0, x) < 0):
        r = atanh(complex(-x, -y))
        return complex(-r.real, -r.imag)
    ay = abs(y)
    if x > _LARGE or ay > _LARGE:
        h = math.hypot(x / 2.0, y / 2.0)
        return complex(x / 4.0 / h / h, -math.copysign(pi / 2.0, -y))
    if x == 1.0 and ay < 1.5e-154:
        if ay == 0.0:
            raise ValueError("math domain error")
        return complex(-math.log(math.sqrt(ay) / math.sqrt(math.hypot(ay, 2.0))),
                       math.copysign(math.atan2(2.0, -ay) / 2.0, y))
    real = _log1p(4.0 * x / ((1.0 - x) * (1.0 - x) + ay * ay)) / 4.0
    imag = -math.atan2(-2.0 * y, (1.0 - x) * (1.0 + x) - ay * ay) / 2.0
    return complex(real, imag)


def atan(z):
    z = _z(z)
    r = atanh(complex(-z.imag, z.real))
    return complex(r.imag, -r.real)
