# Sets and itertools.permutations: a word puzzle that tries letter orders, set algebra over
# neighbour sets of a grid, and membership tests, as search and scheduling code does.
from itertools import permutations, combinations


def puzzle():
    # A letter sum in the manner of SEND + MORE = MONEY: ABC + DE = FEB with distinct digits.
    letters = "ABCDEF"
    found = 0
    seen = set()
    for p in permutations(range(10), len(letters)):
        a, b, c, d, e, f = p
        if a == 0 or d == 0:
            continue
        if (a * 100 + b * 10 + c) + (d * 10 + e) == f * 100 + e * 10 + b:
            found += 1
            seen.add((a, d))
    return found, len(seen)


def grid_sets(n):
    cells = {(x, y) for x in range(n) for y in range(n)}
    walls = {(x, y) for x, y in cells if (x * 7 + y * 3) % 5 == 0}
    free = cells - walls
    total = 0
    for x, y in free:
        near = {(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)}
        total += len(near & free) + len(near - cells) + len(near | {(x, y), (x + 1, y)})
        if near.isdisjoint(walls):
            total += 1
        if (x, y + 2) in walls:
            total += 2
    return total


def orders(items):
    best = None
    count = 0
    for p in permutations(items):
        cost = 0
        for i in range(len(p) - 1):
            cost += abs(p[i] - p[i + 1])
        count += 1
        if best is None or cost < best:
            best = cost
    pairs = set()
    for a, b in combinations(items, 2):
        pairs.add(a + b)
    return best, count, len(pairs)


print(puzzle())
print(grid_sets(300))
print(orders([3, 9, 1, 7, 4, 8, 2, 6, 5]))
