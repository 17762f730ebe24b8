# statistics: exact averages and spreads of ints and floats (results are the correctly rounded
# exact values), medians, modes, quantiles, correlation, regression and NormalDist; the math
# functions the companion module adds.
import math
import statistics as st

ints = [2, 4, 4, 4, 5, 5, 7, 9]
floats = [0.1, 0.2, 0.3, 0.4, 1e-3, 2.5, 3.75]
print(st.mean(ints), st.mean([1, 2]), st.mean(floats), st.mean([1.5, 2, 3]), st.fmean(floats))
print(st.median(ints), st.median([3, 1, 2]), st.median_low(ints), st.median_high([1, 3, 5, 7]),
      st.median_grouped([52, 52, 53, 54]), st.median_grouped([1, 3, 3, 5, 7], interval=2))
print(st.mode("aabbbc"), st.mode([1, 1, 2, 2]), st.multimode("aabbc"), st.multimode([]))
print(st.variance(ints), st.pvariance(ints), st.stdev(ints), st.pstdev(ints))
print(st.variance(floats), st.pvariance(floats), st.stdev(floats), st.pstdev(floats))
print(st.variance([1, 2, 3, 4]), st.variance([1, 2, 3]), st.pvariance([1.5, 2.5], mu=2))
print(st.harmonic_mean([40, 60]), st.harmonic_mean([2.5, 3, 10]), st.geometric_mean([54, 24, 36]) == 36.0 or round(st.geometric_mean([54, 24, 36]), 9))
print(st.quantiles([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]), st.quantiles(ints, n=10),
      st.quantiles([1, 5, 9, 13], method="inclusive"), st.quantiles([3, 7], n=3))
x = [1, 2, 3, 4, 5, 6, 7, 8, 9]
y = [1, 2, 3, 1, 2, 3, 1, 2, 3]
print(st.covariance(x, y), st.correlation(x, x), round(st.correlation(x, y), 12),
      st.linear_regression([1, 2, 3, 4, 5], [3, 5, 7, 9, 11]),
      st.linear_regression([1, 2, 3], [2, 4, 6], proportional=True))
for bad in [lambda: st.mean([]), lambda: st.median([]), lambda: st.variance([1]),
            lambda: st.mode([]), lambda: st.quantiles([1]), lambda: st.correlation([1, 1], [1, 2]),
            lambda: st.linear_regression([1, 1], [1, 2]), lambda: st.harmonic_mean([-1, 2])]:
    try:
        bad()
    except st.StatisticsError as e:
        print("StatisticsError", e)
nd = st.NormalDist(100, 15)
print(nd, nd.mean, nd.stdev, nd.variance, round(nd.cdf(115), 12), round(nd.pdf(100), 14),
      nd.zscore(130), nd + 5, nd * 2, st.NormalDist.from_samples([1, 2, 3, 4]),
      round(st.NormalDist(0, 1).overlap(st.NormalDist(1, 1)), 12))

print(math.factorial(20), math.factorial(0), math.isqrt(10 ** 20 + 5), math.isqrt(0), math.comb(10, 3),
      math.comb(5, 7), math.perm(5, 2), math.perm(4), math.prod([1, 2, 3, 4]), math.prod([]),
      math.lcm(4, 6, 10), math.lcm())
print(math.fsum([0.1] * 10), math.fsum([1e100, 1.0, -1e100]), math.fsum([]), math.fsum([1, 2.5]),
      math.fsum([math.inf, 1]))
print(math.frexp(8.0), math.frexp(-0.15625), math.frexp(0.0), math.ldexp(0.5, 4), math.ldexp(1.0, -1074),
      math.modf(3.75), math.modf(-2.5), math.nextafter(1.0, 2.0), math.nextafter(0.0, -1.0),
      math.ulp(1.0), math.remainder(10, 4), math.remainder(11, 4), math.remainder(-7, 2))
print(math.exp2(10), round(math.cbrt(27), 12), math.cbrt(-8), math.expm1(0.0), math.log1p(0.0), math.asinh(0.0),
      math.acosh(1.0), math.atanh(0.0), math.dist([0, 0], [3, 4]), math.gamma(5), math.lgamma(1))
for f, v in [(math.erf, 0.5), (math.erf, -2.0), (math.erfc, 1.0), (math.erfc, 3.0), (math.gamma, 0.5),
             (math.gamma, 7.5), (math.lgamma, 10.5), (math.expm1, 1e-3), (math.log1p, 0.25),
             (math.asinh, 2.0), (math.acosh, 3.0), (math.atanh, 0.5), (math.gamma, -1.5)]:
    a = f(v)
    print(abs(a - round(a, 10)) < 1e-9 and round(a, 10))
for bad in [lambda: math.factorial(-1), lambda: math.isqrt(-4), lambda: math.comb(-1, 2),
            lambda: math.factorial(2.5), lambda: math.gamma(0), lambda: math.log1p(-1),
            lambda: math.fsum([math.inf, -math.inf])]:
    try:
        bad()
    except (ValueError, TypeError) as e:
        print(type(e).__name__, e)
