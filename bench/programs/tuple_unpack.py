# Tuple packing and unpacking: swaps, multiple return values, unpacking in for-loop targets,
# starred targets, nested patterns and tuples as dict keys, as coordinate and pair code does.
def divmods(n):
    total = 0
    for i in range(1, n):
        q, r = divmod(i * 7919, 97)
        a, b = r, q
        a, b = b, a
        total += a - b
    return total


def fib_pairs(n):
    total = 0
    for rep in range(n):
        a, b = 0, 1
        for i in range(30):
            a, b = b, (a + b) % 1000003
        total += a
    return total


def min_max(values):
    lo, hi = values[0], values[0]
    for v in values:
        if v < lo:
            lo = v
        if v > hi:
            hi = v
    return lo, hi


def points(n):
    pts = [(i % 37, (i * 13) % 41) for i in range(n)]
    grid = {}
    for x, y in pts:
        grid[x, y] = grid.get((x, y), 0) + 1
    total = 0
    for (x, y), c in grid.items():
        total += x * c - y
    for i, (x, y) in enumerate(pts):
        if i % 5 == 0:
            total += x + y
    first, *middle, last = pts[:50]
    total += first[0] + last[1] + len(middle)
    head, (p, q), *rest = pts[:10]
    total += p + q + len(rest)
    lo, hi = min_max([x * y for x, y in pts])
    return total + lo + hi


def triples(n):
    total = 0
    t = (1, 2, 3)
    for i in range(n):
        a, b, c = t
        t = (b, c, (a + b + c) % 1009)
        x, (y, z) = i, (a, c)
        total += x % 3 + y + z
    return total


print(divmods(500000))
print(fib_pairs(20000))
print(points(200000))
print(triples(500000))
