# Statistics of numeric data: averages, spread, quantiles, correlation and regression, and the
# NormalDist class. Sums over ints and floats are exact (rational) and rounded once, so results
# are the correctly rounded values of the exact ones.
import math
from collections import Counter, namedtuple

__all__ = ["NormalDist", "StatisticsError", "correlation", "covariance", "fmean",
           "geometric_mean", "harmonic_mean", "linear_regression", "mean", "median",
           "median_grouped", "median_high", "median_low", "mode", "multimode", "pstdev",
           "pvariance", "quantiles", "stdev", "variance"]


class StatisticsError(ValueError):
    pass


def _gcd(a, b):
    return math.gcd(a, b)


def _ratio(x):
    # The exact (numerator, denominator) of an int or float.
    if isinstance(x, int):
        return (int(x), 1)
    if isinstance(x, float):
        if x != x or x in (math.inf, -math.inf):
            return None
        return x.as_integer_ratio()
    method = getattr(x, "as_integer_ratio", None)
    if method is not None:
        return method()
    raise TypeError("can't convert type '" + type(x).__name__ + "' to numerator/denominator")


class _Rat:
    # An exact rational, kept reduced with a positive denominator.
    def __init__(self, num, den=1):
        if den < 0:
            num = -num
            den = -den
        g = _gcd(num, den)
        if g > 1:
            num //= g
            den //= g
        self.num = num
        self.den = den

    def add(self, other):
        return _Rat(self.num * other.den + other.num * self.den, self.den * other.den)

    def sub(self, other):
        return _Rat(self.num * other.den - other.num * self.den, self.den * other.den)

    def mul(self, other):
        return _Rat(self.num * other.num, self.den * other.den)

    def div(self, other):
        return _Rat(self.num * other.den, self.den * other.num)

    def to_float(self):
        return self.num / self.den


def _kind(values):
    # The result type: int when every value is an int (bools counted), float as soon as one
    # is a float; any other numeric type is kept when it is the only one.
    kind = int
    for v in values:
        t = type(v)
        if t is bool:
            continue
        if t is int:
            continue
        if t is float:
            if kind is int:
                kind = float
            continue
        if kind is int or kind is float:
            kind = t
        elif kind is not t:
            raise TypeError("can't convert type '" + kind.__name__ + "' to '" + t.__name__ + "'")
    return kind


def _exact_sum(values):
    # (kind, sum as _Rat or a float for infinities/NaN, count)
    kind = _kind(values)
    num = 0
    den = 1
    special = None
    for v in values:
        r = _ratio(v)
        if r is None:
            special = v if special is None else special + v
            continue
        n, d = r
        if d == den:
            num += n
        else:
            g = _gcd(den, d)
            num = num * (d // g) + n * (den // g)
            den = den * (d // g)
    if special is not None:
        return kind, special, len(values)
    return kind, _Rat(num, den), len(values)


def _convert(value, kind):
    # A _Rat back to the data's type.
    if isinstance(value, float):
        return value
    if kind is int:
        if value.den == 1:
            return value.num
        return value.to_float()
    if kind is float:
        return value.to_float()
    try:
        return kind(value.num) / kind(value.den)
    except Exception:
        return value.to_float()


def mean(data):
    data = list(data)
    if not data:
        raise StatisticsError("mean requires at least one data point")
    kind, total, n = _exact_sum(data)
    if isinstance(total, float):
        return total / n
    return _convert(total.div(_Rat(n)), kind)


def fmean(data, weights=None):
    if weights is None:
        data = list(data)
        n = len(data)
        if n == 0:
            raise StatisticsError("fmean requires at least one data point")
        return math.fsum(data) / n
    data = list(data)
    weights = list(weights)
    if len(weights) != len(data):
        raise StatisticsError("data and weights must be the same length")
    num = math.fsum([x * w for x, w in zip(data, weights)])
    den = math.fsum(weights)
    if not den:
        raise StatisticsError("sum of weights must be non-zero")
    return num / den


def geometric_mean(data):
    data = list(data)
    try:
        return math.exp(fmean([math.log(x) for x in data]))
    except ValueError:
        raise StatisticsError("geometric mean requires a non-empty dataset containing positive "
                              "numbers")


def harmonic_mean(data, weights=None):
    data = list(data)
    if not data:
        raise StatisticsError("harmonic_mean requires at least one data point")
    n = len(data)
    if n == 1 and weights is None:
        x = data[0]
        if isinstance(x, (int, float)):
            if x < 0:
                raise StatisticsError("harmonic mean does not support negative values")
            return x
        raise TypeError("unsupported type")
    if weights is None:
        weights = [1] * n
        sum_weights = n
    else:
        weights = list(weights)
        if len(weights) != n:
            raise StatisticsError("Number of weights does not match data size")
        kind_w, sw, _ = _exact_sum(weights)
        sum_weights = _convert(sw, kind_w)
    for x in data:
        if x < 0:
            raise StatisticsError("harmonic mean does not support negative values")
    for x in data:
        if x == 0:
            return 0
    terms = [w / x for w, x in zip(weights, data)]
    kind, total, _ = _exact_sum(terms)
    if isinstance(total, float):
        return sum_weights / total
    if total.num <= 0:
        raise StatisticsError("Weighted sum must be positive")
    sw_ratio = _ratio(sum_weights)
    result = _Rat(sw_ratio[0], sw_ratio[1]).div(total)
    return _convert(result, kind)


def median(data):
    data = sorted(data)
    n = len(data)
    if n == 0:
        raise StatisticsError("no median for empty data")
    if n % 2 == 1:
        return data[n // 2]
    i = n // 2
    return (data[i - 1] + data[i]) / 2


def median_low(data):
    data = sorted(data)
    n = len(data)
    if n == 0:
        raise StatisticsError("no median for empty data")
    if n % 2 == 1:
        return data[n // 2]
    return data[n // 2 - 1]


def median_high(data):
    data = sorted(data)
    n = len(data)
    if n == 0:
        raise StatisticsError("no median for empty data")
    return data[n // 2]


def median_grouped(data, interval=1):
    data = sorted(data)
    n = len(data)
    if n == 0:
        raise StatisticsError("no median for empty data")
    if n == 1:
        return data[0]
    x = data[n // 2]
    for obj in (x, interval):
        if isinstance(obj, (str, bytes)):
            raise TypeError("expected number but got " + repr(obj))
    try:
        lower = x - interval / 2
    except TypeError:
        lower = float(x) - float(interval) / 2
    first = data.index(x)
    last = first
    while last + 1 < n and data[last + 1] == x:
        last += 1
    frequency = last - first + 1
    return lower + interval * (n / 2 - first) / frequency


def mode(data):
    pairs = Counter(iter(data)).most_common(1)
    if not pairs:
        raise StatisticsError("no mode for empty data")
    return pairs[0][0]


def multimode(data):
    counts = Counter(iter(data))
    if not counts:
        return []
    maxcount = max(counts.values())
    return [value for value, count in counts.items() if count == maxcount]


def quantiles(data, *, n=4, method="exclusive"):
    if n < 1:
        raise StatisticsError("n must be at least 1")
    data = sorted(data)
    ld = len(data)
    if ld < 2:
        raise StatisticsError("must have at least two data points")
    result = []
    if method == "inclusive":
        m = ld - 1
        for i in range(1, n):
            j = i * m // n
            delta = i * m - j * n
            result.append((data[j] * (n - delta) + data[j + 1] * delta) / n)
        return result
    if method == "exclusive":
        m = ld + 1
        for i in range(1, n):
            j = i * m // n
            if j < 1:
                j = 1
            elif j > ld - 1:
                j = ld - 1
            delta = i * m - j * n
            result.append((data[j - 1] * (n - delta) + data[j] * delta) / n)
        return result
    raise ValueError("Unknown method: " + repr(method))


def _sum_squares(data, c=None):
    # (kind, exact sum of squared deviations from c or from the exact mean, count)
    if c is not None:
        squares = [(x - c) * (x - c) for x in data]
        kind, total, n = _exact_sum(squares)
        return kind, total, n
    kind, total, n = _exact_sum(data)
    if isinstance(total, float):
        return kind, math.nan, n
    mean_r = total.div(_Rat(n))
    num = 0
    den = 1
    for x in data:
        xn, xd = _ratio(x)
        # (x - mean)² over a common denominator.
        dn = xn * mean_r.den - mean_r.num * xd
        dd = xd * mean_r.den
        sq_n = dn * dn
        sq_d = dd * dd
        if sq_d == den:
            num += sq_n
        else:
            g = _gcd(den, sq_d)
            num = num * (sq_d // g) + sq_n * (den // g)
            den = den * (sq_d // g)
    return kind, _Rat(num, den), n


def _sqrt_rat(r):
    # The correctly rounded square root of a non-negative rational, through an integer root
    # with enough extra bits and a sticky last bit.
    n = r.num
    m = r.den
    if n == 0:
        return 0.0
    q = (n.bit_length() - m.bit_length() - 109) // 2
    if q >= 0:
        scaled_m = m << (2 * q)
        root = math.isqrt(n // scaled_m)
        if root * root * scaled_m != n:
            root |= 1
        return float(root << q)
    scaled_n = n << (-2 * q)
    root = math.isqrt(scaled_n // m)
    if root * root * m != scaled_n:
        root |= 1
    return root / (1 << -q)


def variance(data, xbar=None):
    data = list(data)
    if len(data) < 2:
        raise StatisticsError("variance requires at least two data points")
    kind, ss, n = _sum_squares(data, xbar)
    if isinstance(ss, float):
        return ss / (n - 1)
    return _convert(ss.div(_Rat(n - 1)), kind)


def pvariance(data, mu=None):
    data = list(data)
    if len(data) < 1:
        raise StatisticsError("pvariance requires at least one data point")
    kind, ss, n = _sum_squares(data, mu)
    if isinstance(ss, float):
        return ss / n
    return _convert(ss.div(_Rat(n)), kind)


def stdev(data, xbar=None):
    data = list(data)
    if len(data) < 2:
        raise StatisticsError("stdev requires at least two data points")
    kind, ss, n = _sum_squares(data, xbar)
    if isinstance(ss, float):
        return math.sqrt(ss / (n - 1))
    return _sqrt_rat(ss.div(_Rat(n - 1)))


def pstdev(data, mu=None):
    data = list(data)
    if len(data) < 1:
        raise StatisticsError("pstdev requires at least one data point")
    kind, ss, n = _sum_squares(data, mu)
    if isinstance(ss, float):
        return math.sqrt(ss / n)
    return _sqrt_rat(ss.div(_Rat(n)))


def _pairs_check(x, y, what):
    n = len(x)
    if len(y) != n:
        raise StatisticsError(what + " requires that both inputs have same number of data points")
    if n < 2:
        raise StatisticsError(what + " requires at least two data points")
    return n


def covariance(x, y, /):
    x = list(x)
    y = list(y)
    n = _pairs_check(x, y, "covariance")
    xbar = math.fsum(x) / n
    ybar = math.fsum(y) / n
    sxy = math.fsum([(xi - xbar) * (yi - ybar) for xi, yi in zip(x, y)])
    return sxy / (n - 1)


def correlation(x, y, /):
    x = list(x)
    y = list(y)
    n = _pairs_check(x, y, "correlation")
    xbar = math.fsum(x) / n
    ybar = math.fsum(y) / n
    sxy = math.fsum([(xi - xbar) * (yi - ybar) for xi, yi in zip(x, y)])
    sxx = math.fsum([(xi - xbar) * (xi - xbar) for xi in x])
    syy = math.fsum([(yi - ybar) * (yi - ybar) for yi in y])
    try:
        return sxy / math.sqrt(sxx * syy)
    except ZeroDivisionError:
        raise StatisticsError("at least one of the inputs is constant")


LinearRegression = namedtuple("LinearRegression", ("slope", "intercept"))


def linear_regression(x, y, /, *, proportional=False):
    x = list(x)
    y = list(y)
    n = len(x)
    if len(y) != n:
        raise StatisticsError("linear regression requires that both inputs have same number of "
                              "data points")
    if n < 2:
        raise StatisticsError("linear regression requires at least two data points")
    if proportional:
        sxy = math.fsum([xi * yi for xi, yi in zip(x, y)])
        sxx = math.fsum([xi * xi for xi in x])
    else:
        xbar = math.fsum(x) / n
        ybar = math.fsum(y) / n
        sxy = math.fsum([(xi - xbar) * (yi - ybar) for xi, yi in zip(x, y)])
        sxx = math.fsum([(xi - xbar) * (xi - xbar) for xi in x])
    try:
        slope = sxy / sxx
    except ZeroDivisionError:
        raise StatisticsError("x is constant")
    intercept = 0.0 if proportional else ybar - slope * xbar
    return LinearRegression(slope=slope, intercept=intercept)


class NormalDist:
    __slots__ = ("_mu", "_sigma")

    def __init__(self, mu=0.0, sigma=1.0):
        if sigma < 0.0:
            raise StatisticsError("sigma must be non-negative")
        self._mu = float(mu)
        self._sigma = float(sigma)

    @classmethod
    def from_samples(cls, data):
        data = list(data)
        return cls(fmean(data), stdev(data))

    def samples(self, n, *, seed=None):
        import random
        if seed is not None:
            random.seed(seed)
        return [random.gauss(self._mu, self._sigma) for _ in range(n)]

    def pdf(self, x):
        variance = self._sigma * self._sigma
        if not variance:
            raise StatisticsError("pdf() not defined when sigma is zero")
        diff = x - self._mu
        return math.exp(diff * diff / (-2.0 * variance)) / math.sqrt(2.0 * math.pi * variance)

    def cdf(self, x):
        if not self._sigma:
            raise StatisticsError("cdf() not defined when sigma is zero")
        return 0.5 * (1.0 + math.erf((x - self._mu) / (self._sigma * math.sqrt(2.0))))

    def overlap(self, other):
        if not isinstance(other, NormalDist):
            raise TypeError("Expected another NormalDist instance")
        X, Y = self, other
        if (Y._sigma, Y._mu) < (X._sigma, X._mu):
            X, Y = Y, X
        X_var, Y_var = X.variance, Y.variance
        if not X_var or not Y_var:
            raise StatisticsError("overlap() not defined when sigma is zero")
        dv = Y_var - X_var
        dm = abs(Y._mu - X._mu)
        if not dv:
            return 1.0 - math.erf(dm / (2.0 * X._sigma * math.sqrt(2.0)))
        a = X._mu * Y_var - Y._mu * X_var
        b = X._sigma * Y._sigma * math.sqrt(dm * dm + dv * math.log(Y_var / X_var))
        x1 = (a + b) / dv
        x2 = (a - b) / dv
        return 1.0 - (abs(Y.cdf(x1) - X.cdf(x1)) + abs(Y.cdf(x2) - X.cdf(x2)))

    def zscore(self, x):
        if not self._sigma:
            raise StatisticsError("zscore() not defined when sigma is zero")
        return (x - self._mu) / self._sigma

    @property
    def mean(self):
        return self._mu

    @property
    def median(self):
        return self._mu

    @property
    def mode(self):
        return self._mu

    @property
    def stdev(self):
        return self._sigma

    @property
    def variance(self):
        return self._sigma * self._sigma

    def __add__(x1, x2):
        if isinstance(x2, NormalDist):
            return NormalDist(x1._mu + x2._mu, math.hypot(x1._sigma, x2._sigma))
        return NormalDist(x1._mu + x2, x1._sigma)

    def __sub__(x1, x2):
        if isinstance(x2, NormalDist):
            return NormalDist(x1._mu - x2._mu, math.hypot(x1._sigma, x2._sigma))
        return NormalDist(x1._mu - x2, x1._sigma)

    def __mul__(x1, x2):
        return NormalDist(x1._mu * x2, x1._sigma * abs(x2))

    def __truediv__(x1, x2):
        return NormalDist(x1._mu / x2, x1._sigma / abs(x2))

    def __pos__(x1):
        return NormalDist(x1._mu, x1._sigma)

    def __neg__(x1):
        return NormalDist(-x1._mu, x1._sigma)

    __radd__ = __add__

    def __rsub__(x1, x2):
        return -(x1 - x2)

    __rmul__ = __mul__

    def __eq__(x1, x2):
        if not isinstance(x2, NormalDist):
            return NotImplemented
        return x1._mu == x2._mu and x1._sigma == x2._sigma

    def __hash__(self):
        return hash((self._mu, self._sigma))

    def __repr__(self):
        return type(self).__name__ + "(mu=" + repr(self._mu) + ", sigma=" + repr(self._sigma) + ")"
