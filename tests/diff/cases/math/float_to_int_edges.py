# int() of floats on both sides of the small-integer range and at its edges, truncating toward
# zero; the results keep their type and compare equal to the exact values.
edges = [0.0, -0.0, 0.5, -0.5, 1.9999, -1.9999, 12.75, -12.75, 1e10 + 0.5, -1e10 - 0.5,
         2.0 ** 47 - 1, 2.0 ** 47 - 0.5, 2.0 ** 47, 2.0 ** 47 + 1, -(2.0 ** 47) + 1, -(2.0 ** 47),
         -(2.0 ** 47) - 1, 2.0 ** 53, -(2.0 ** 53) - 2, 1e18, -1e18, 1.5e300]
for x in edges:
    n = int(x)
    print(repr(x), n if abs(n) < 10 ** 20 else len(str(n)), type(n).__name__, n == int(str(n)),
          n + 1 - 1 == n, n // 3, (n * 2) % 7, hash(n) == hash(int(str(n))))
for x in [float("nan"), float("inf"), float("-inf")]:
    try:
        int(x)
    except (ValueError, OverflowError) as e:
        print(type(e).__name__, e)
print(round(2.5), round(-3.5), round(123456.7), round(2.0 ** 47 + 0.5) - 2 ** 47)
