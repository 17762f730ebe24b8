# The logarithms of ints beyond the float range come from the int's digits, alone and as
# either argument of a two-argument log; negative ints are a domain error.
import math

x = 10 ** 400
for f in (math.log, math.log10, math.log2):
    print(f(x), f(2 ** 1030), f(3 ** 700), f(10 ** 20), f(2 ** 64))
print(math.log(x, 10), math.log(x, 10 ** 300), math.log(1000, 10 ** 400), math.log(7 ** 500, 7))
for bad in (-(10 ** 400), -(2 ** 2000)):
    for f in (math.log, math.log10, math.log2):
        try:
            f(bad)
        except ValueError as e:
            print("ValueError", e)
