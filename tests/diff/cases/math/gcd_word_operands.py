# math.gcd of ints that fit a machine word and of their neighbours past it: signs, zeros, no
# operand or one, many, bools, the ends of the small ints, and mixes with long ints.
import math

edge = 2 ** 47
cases = [(), (0,), (-7,), (0, 0), (12, 18), (-12, 18), (12, -18), (-12, -18), (0, -5), (-5, 0),
         (12, 18, 27), (6, 10, 15), (1, 0, 0), (-edge,), (-edge, 0), (edge - 1, 0), (-edge + 1, 0),
         (-edge, edge), (edge, 2 ** 46), (-edge, -(2 ** 46)), (edge - 1, edge - 1),
         (2 ** 63, 2 ** 62), (-(2 ** 64), 6), (10 ** 30, 10 ** 20, 10 ** 25), (True, 6), (False, 9),
         (True, False), (3 ** 29, 3 ** 25), (1234567890123, 9876543210)]
for args in cases:
    r = math.gcd(*args)
    print(len(args), r, type(r).__name__)
for bad in [(1.5, 3), (3, "6"), (None,)]:
    try:
        math.gcd(*bad)
    except TypeError:
        print("TypeError", len(bad))
total = 0
for a in range(-60, 61, 7):
    for b in range(-45, 46, 4):
        total += math.gcd(a, b) * (a + 100)
print(total)
