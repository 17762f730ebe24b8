# Small lists made and dropped over and over, from displays and empty ones filled later: each
# new list holds exactly its own items, whatever the lists dropped before it held.
rows = []
for i in range(40):
    pair = [i, str(i)]
    empty = []
    if i % 3 == 0:
        empty.append(i)
    if i % 5 == 0:
        empty.extend(range(i % 7))
    wide = [i] * (i % 4) + [None]
    nested = [[i], [], [i, i]]
    rows.append((pair, empty, len(wide), wide[-1], nested[1], len(nested[2])))
    del pair, empty, wide, nested
print(rows[:6])
print(rows[-3:])
print(sum(len(r[1]) for r in rows), [r[1] for r in rows if len(r[1]) > 2])

# Lists that grew past the small sizes and were dropped, then small ones again.
for size in (3, 20, 2, 17, 0, 1):
    big = list(range(size))
    big.append(-1)
    small = [size]
    print(size, len(big), big[-2:], small, [])
    del big
stack = [[k] for k in range(10)]
while stack:
    top = stack.pop()
    if top[0] % 4 == 0:
        stack.append([])
        stack.pop()
print(stack, [x for x in [[1], [], [2, 3]] if x])
