# A telephone bill in decimal: calls of many durations priced at two rates, each charge
# quantized to cents, a tax on each computed and quantized, the totals summed, and the
# lines written out as texts.
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_DOWN, getcontext


def durations(n):
    # A fixed pseudo-random sequence of call lengths in seconds (a linear congruence).
    x = 12345
    out = []
    for _ in range(n):
        x = (x * 1103515245 + 12345) % 2147483648
        out.append(x % 3600 + 1)
    return out


def bill(calls):
    getcontext().rounding = ROUND_DOWN
    local_rate = Decimal("0.0013")
    distance_rate = Decimal("0.00894")
    basic_tax = Decimal("0.0675")
    distance_tax = Decimal("0.0341")
    cent = Decimal("0.01")
    total = Decimal(0)
    basic_total = Decimal(0)
    distance_total = Decimal(0)
    lines = []
    for i, secs in enumerate(calls):
        n = Decimal(secs)
        if i % 3 == 0:
            price = (n * distance_rate).quantize(cent, rounding=ROUND_HALF_EVEN)
            dtax = (price * distance_tax).quantize(cent, rounding=ROUND_DOWN)
            distance_total += dtax
        else:
            price = (n * local_rate).quantize(cent, rounding=ROUND_HALF_EVEN)
            dtax = Decimal(0)
        btax = (price * basic_tax).quantize(cent, rounding=ROUND_DOWN)
        basic_total += btax
        line = price + btax + dtax
        total += line
        if i % 50 == 0:
            lines.append(str(line))
    return total, basic_total, distance_total, lines


def main():
    calls = durations(100000)
    for _ in range(3):
        total, basic, distance, lines = bill(calls)
    print(total, basic, distance)
    print(len(lines), lines[:6], lines[-3:])
    print(sum(len(s) for s in lines))


main()
