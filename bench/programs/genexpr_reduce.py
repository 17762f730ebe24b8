# Generator expressions fed to sum, any, all, sorted, min, max and join: filters and
# transforms over lists of numbers, words and records, as report and validation code does.
records = [(i, "item%d" % (i % 113), (i * 31) % 997, i % 7 == 0) for i in range(4000)]
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"] * 50


def report(rounds):
    total = 0
    for r in range(rounds):
        total += sum(price for _, _, price, _ in records if price > r % 500)
        total += sum(1 for rec in records if rec[3])
        if any(price > 990 - r % 10 for _, _, price, _ in records):
            total += 1
        if all(len(w) > 2 for w in words):
            total += 2
        if not all(p % 2 == 0 for _, _, p, _ in records):
            total += 3
        top = sorted((price, ident) for ident, _, price, flag in records if flag)
        total += top[-1][0] + len(top)
        total += max(len(w) for w in words) + min(i for i, _, _, _ in records if i > r)
        total += len(",".join(str(x) for x in range(r % 50)))
        total += sum(x * x for x in range(200))
    return total


print(report(360))
