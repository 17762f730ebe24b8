# Digits of pi in decimal arithmetic at a thousand digits and more: Machin's arctangent
# series, each term a division at the working precision added to a running sum, and a
# spigot-free check by the Gauss-Legendre iteration with square roots.
from decimal import Decimal, localcontext


def arctan_inv(x, prec):
    # arctan(1/x) = 1/x - 1/(3 x^3) + 1/(5 x^5) - ...
    with localcontext() as ctx:
        ctx.prec = prec
        x = Decimal(x)
        x2 = x * x
        power = Decimal(1) / x
        total = power
        n = 1
        sign = -1
        eps = Decimal(10) ** (-prec)
        while True:
            power = power / x2
            n += 2
            term = power / n
            if term < eps:
                break
            if sign < 0:
                total -= term
            else:
                total += term
            sign = -sign
        return total


def machin(digits):
    prec = digits + 10
    with localcontext() as ctx:
        ctx.prec = prec
        pi = 4 * (4 * arctan_inv(5, prec) - arctan_inv(239, prec))
        ctx.prec = digits
        return +pi


def gauss_legendre(digits):
    with localcontext() as ctx:
        ctx.prec = digits + 10
        a = Decimal(1)
        b = Decimal(1) / Decimal(2).sqrt()
        t = Decimal(1) / 4
        p = Decimal(1)
        for _ in range(12):
            an = (a + b) / 2
            b = (a * b).sqrt()
            t -= p * (a - an) * (a - an)
            a = an
            p *= 2
        pi = (a + b) * (a + b) / (4 * t)
        ctx.prec = digits
        return +pi


def main():
    for digits in (1000, 1500, 2200):
        pi = machin(digits)
        s = str(pi)
        print(digits, s[:20], s[-20:], sum(int(c) for c in s[2:]))
    g = gauss_legendre(2000)
    m = machin(2000)
    print(str(g)[-15:], str(m)[-15:], abs(g - m) < Decimal(10) ** -1990)


main()
