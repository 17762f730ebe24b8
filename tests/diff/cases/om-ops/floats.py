# Floats: text forms, mixed int/float arithmetic, floor division and modulo of negatives,
# infinities and NaN in comparisons.
xs = [0.0, -0.0, 0.1, 1.5, -2.5, 1e16, 1e-7, 123456789.123, 2.0 ** 60, 1 / 3]
for x in xs:
    print(x, repr(x), x * 3, x + 1, x // 0.7, x % 0.7, -x)
print(0.1 + 0.2, 1e308 * 10, -1e308 * 10, 7.0 // -2, 7.0 % -2, -7.0 % 2)
inf = float("inf")
nan = float("nan")
print(inf, -inf, nan, inf > 1e308, nan == nan, nan != nan, inf == inf, 1 < inf)
print(3 == 3.0, 2 ** 53 + 1 == 2.0 ** 53, 10 ** 400 > 1e308, -(10 ** 400) < -1e308)
print(round(2.5), round(3.5), round(-0.5), int(-3.9), float(2 ** 60))
