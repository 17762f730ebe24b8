# decimal: a ledger over many rows, as a plant's cost report keeps one: prices from text, counts
# from ints, line totals, tax quantized to cents under two roundings, running sums, shares at a
# chosen precision, comparisons, and the texts and fixed-point forms of the results. Many
# values, so that each rounding meets ties, carries and signs.
from decimal import Decimal, localcontext, ROUND_HALF_UP, ROUND_HALF_EVEN, ROUND_DOWN

CENT = Decimal("0.01")
rate = Decimal("0.0825")
prices = [Decimal(str(i % 97) + "." + str(i % 89).zfill(2)) for i in range(400)]
counts = [Decimal(i % 13 - 4) for i in range(400)]
total = Decimal(0)
tax_total = Decimal(0)
above = 0
chars = 0
for r in range(60):
    for j in range(400):
        line = prices[j] * counts[j]
        tax = (line * rate).quantize(CENT, rounding=ROUND_HALF_UP if r % 2 else ROUND_HALF_EVEN)
        total += line + tax
        tax_total = tax_total + tax - CENT
        if line > prices[(j + r) % 400]:
            above += 1
        if j % 50 == 0:
            chars += len(str(line)) + len(f"{tax:.2f}") + len(format(line / 7, ".3f"))
print(total, tax_total, above, chars)
with localcontext() as ctx:
    ctx.prec = 12
    shares = [total / Decimal(i) for i in range(1, 3000)]
    cut = [s.quantize(Decimal("0.001"), rounding=ROUND_DOWN) for s in shares]
print(sum(shares, Decimal(0)), sum(cut, Decimal(0)), max(cut), min(cut), sorted(cut[:300])[150])
print([str(s) for s in shares[::400]], [f"{s:.4f}" for s in shares[::500]])
