# decimal arithmetic as a ledger does it: prices built from text and integers, line totals
# by multiplication, quantize to cents with banker's and half-up rounding, sums of many
# values, comparisons and sorting, division at a chosen precision, and the values' text.
from decimal import Decimal, localcontext, ROUND_HALF_UP, ROUND_HALF_EVEN, getcontext

CENT = Decimal("0.01")


def ledger(rounds):
    prices = [Decimal(str(i % 97) + "." + str(i % 89).zfill(2)) for i in range(200)]
    counts = [Decimal(i % 13 + 1) for i in range(200)]
    rate = Decimal("0.0825")
    total = Decimal(0)
    tax_total = Decimal(0)
    big = 0
    for r in range(rounds):
        for j in range(200):
            line = prices[j] * counts[j]
            tax = (line * rate).quantize(CENT, rounding=ROUND_HALF_UP)
            total += line + tax
            tax_total = tax_total + tax - CENT
            if line > prices[(j + r) % 200]:
                big += 1
    return total, tax_total, big


def shares(n):
    out = []
    with localcontext() as ctx:
        ctx.prec = 12
        whole = Decimal(1000)
        for i in range(1, n):
            part = whole / Decimal(i)
            out.append(part.quantize(Decimal("0.0001"), rounding=ROUND_HALF_EVEN))
    return out


def texts(n):
    chars = 0
    acc = Decimal("0")
    for i in range(n):
        d = Decimal(i) / 8 - Decimal("12.5")
        s = str(d)
        chars += len(s)
        acc += Decimal(s)
        if d == acc or d < 0:
            chars += 1
    return chars, acc


def main():
    total, tax_total, big = ledger(250)
    print(total, tax_total, big)
    parts = shares(15000)
    s = sum(parts, Decimal(0))
    ordered = sorted(parts[:500])
    print(s, ordered[0], ordered[-1], max(parts), min(parts))
    print(texts(80000))
    print(getcontext().prec, Decimal(2) / Decimal(3), sum([Decimal("0.1")] * 1000))


main()
