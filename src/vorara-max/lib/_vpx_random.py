# The random module's sampling and distribution functions, built on its native draws
# (random, gauss, randrange, getrandbits, seed) of the shared generator.
# math is imported by the functions that need it, so that choices, sample, randbytes and the
# state functions work without it.
import random as _random

_e = 2.718281828459045
_pi = 3.141592653589793
_TWOPI = 6.283185307179586
_LOG4 = 1.3862943611198906  # log(4)
_SG_MAGICCONST = 2.504077396776274  # 1 + log(4.5)


def _running_sums(values):
    out = []
    total = None
    for v in values:
        total = v if total is None else total + v
        out.append(total)
    return out


def _bisect_right(a, x, lo, hi):
    while lo < hi:
        mid = (lo + hi) // 2
        if x < a[mid]:
            hi = mid
        else:
            lo = mid + 1
    return lo


def choices(population, weights=None, *, cum_weights=None, k=1):
    draw = _random.random
    n = len(population)
    if cum_weights is None:
        if weights is None:
            n += 0.0
            return [population[int(draw() * n)] for i in range(k)]
        cum_weights = _running_sums(weights)
    elif weights is not None:
        raise TypeError("Cannot specify both weights and cumulative weights")
    if len(cum_weights) != n:
        raise ValueError("The number of weights does not match the population")
    total = cum_weights[-1] + 0.0
    if total <= 0.0:
        raise ValueError("Total of weights must be greater than zero")
    hi = n - 1
    return [population[_bisect_right(cum_weights, draw() * total, 0, hi)] for i in range(k)]


def sample(population, k, *, counts=None):
    if counts is not None:
        expanded = []
        for item, count in zip(population, counts):
            for i in range(count):
                expanded.append(item)
        population = expanded
    n = len(population)
    if k < 0 or k > n:
        raise ValueError("Sample larger than population or is negative")
    pool = list(population)
    result = []
    for i in range(k):
        j = _random.randrange(n - i)
        result.append(pool[j])
        pool[j] = pool[n - i - 1]
    return result


def triangular(low=0.0, high=1.0, mode=None):
    import math as _math
    u = _random.random()
    try:
        c = 0.5 if mode is None else (mode - low) / (high - low)
    except ZeroDivisionError:
        return low
    if u > c:
        u = 1.0 - u
        c = 1.0 - c
        low, high = high, low
    return low + (high - low) * _math.sqrt(u * c)


def expovariate(lambd=1.0):
    import math as _math
    return -_math.log(1.0 - _random.random()) / lambd


def gammavariate(alpha, beta):
    import math as _math
    if alpha <= 0.0 or beta <= 0.0:
        raise ValueError("gammavariate: alpha and beta must be > 0.0")
    draw = _random.random
    if alpha > 1.0:
        ainv = _math.sqrt(2.0 * alpha - 1.0)
        bbb = alpha - _LOG4
        ccc = alpha + ainv
        while True:
            u1 = draw()
            if not 1e-7 < u1 < 0.9999999:
                continue
            u2 = 1.0 - draw()
            v = _math.log(u1 / (1.0 - u1)) / ainv
            x = alpha * _math.exp(v)
            z = u1 * u1 * u2
            r = bbb + ccc * v - x
            if r + _SG_MAGICCONST - 4.5 * z >= 0.0 or r >= _math.log(z):
                return x * beta
    elif alpha == 1.0:
        return -_math.log(1.0 - draw()) * beta
    while True:
        u = draw()
        b = (_e + alpha) / _e
        p = b * u
        if p <= 1.0:
            x = p ** (1.0 / alpha)
        else:
            x = -_math.log((b - p) / alpha)
        u1 = draw()
        if p > 1.0:
            if u1 <= x ** (alpha - 1.0):
                break
        elif u1 <= _math.exp(-x):
            break
    return x * beta


def betavariate(alpha, beta):
    y = gammavariate(alpha, 1.0)
    if y:
        return y / (y + gammavariate(beta, 1.0))
    return 0.0


def lognormvariate(mu, sigma):
    import math as _math
    return _math.exp(_random.gauss(mu, sigma))


def vonmisesvariate(mu, kappa):
    import math as _math
    draw = _random.random
    if kappa <= 1e-6:
        return _TWOPI * draw()
    s = 0.5 / kappa
    r = s + _math.sqrt(1.0 + s * s)
    while True:
        u1 = draw()
        z = _math.cos(_pi * u1)
        d = z / (r + z)
        u2 = draw()
        if u2 < 1.0 - d * d or u2 <= (1.0 - d) * _math.exp(d):
            break
    q = 1.0 / r
    f = (q + z) / (1.0 + q * z)
    u3 = draw()
    if u3 > 0.5:
        return (mu + _math.acos(f)) % _TWOPI
    return (mu - _math.acos(f)) % _TWOPI


def paretovariate(alpha):
    u = 1.0 - _random.random()
    return u ** (-1.0 / alpha)


def weibullvariate(alpha, beta):
    import math as _math
    u = 1.0 - _random.random()
    return alpha * (-_math.log(u)) ** (1.0 / beta)


def binomialvariate(n=1, p=0.5):
    draw = _random.random
    hits = 0
    for i in range(n):
        if draw() < p:
            hits += 1
    return hits


def randbytes(n):
    return bytes([_random.getrandbits(8) for i in range(n)])


def getstate():
    return ("vorara", _random.getrandbits(64))


def setstate(state):
    _random.seed(state[1])
