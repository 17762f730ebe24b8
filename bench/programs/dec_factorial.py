# Factorials in decimal at a precision that keeps them exact: a running product over a
# range and a product tree whose two halves are long coefficients multiplied together, then
# the result's digits inspected through its text and a division by a shorter factorial.
from decimal import Decimal, localcontext


def running(n):
    acc = Decimal(1)
    for i in range(2, n + 1):
        acc *= i
    return acc


def tree(lo, hi):
    # The product lo * (lo + 1) * ... * hi, halves first.
    if hi - lo < 8:
        acc = Decimal(lo)
        for i in range(lo + 1, hi + 1):
            acc *= i
        return acc
    mid = (lo + hi) // 2
    return tree(lo, mid) * tree(mid + 1, hi)


def digit_sum(d):
    s = str(d)
    return sum(ord(ch) - 48 for ch in s)


def main():
    with localcontext() as ctx:
        ctx.prec = 120000
        a = running(2500)
        print(len(str(a)), str(a)[:30], digit_sum(a))
        b = tree(1, 14000)
        text = str(b)
        print(len(text), text[:30], text.rstrip("0")[-12:])
        c = tree(1, 9000)
        q = b / c
        print(str(q)[:30], len(str(q)), q == tree(9001, 14000))
        sq = c * c
        print(str(sq)[:24], len(str(sq)), (sq - c * c).is_zero())


main()
