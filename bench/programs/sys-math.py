# Module-function calls in loops: math.sqrt(x) and math.floor(x) 10^7 times each.
import math


def main():
    total = 0.0
    n = 0
    for i in range(10000000):
        total += math.sqrt(i)
    for i in range(10000000):
        n += math.floor(i * 0.5)
    print(round(total, 3), n)


main()
