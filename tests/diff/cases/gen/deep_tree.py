# A recursive yield-from tree 500 deep.
def tree(n):
    if n > 0:
        yield from tree(n - 1)
    yield n


total = 0
count = 0
for v in tree(500):
    total += v
    count += 1
print(count, total)
