# Range loops of module code, whose counter is a global: its last value after the loop, a
# loop that runs no step (the name keeps what it held), negative steps, a counter that held
# an object before, one read by a function while the loop runs, and a nested pair.
i = "not yet"
for i in range(0):
    pass
print(i)
for i in range(3):
    pass
print(i)
name = ["held", "by", "name"]
for name in range(10, 0, -3):
    print(name, end=" ")
print()


def seen():
    return k * 2


total = 0
for k in range(5):
    total += seen()
print(total, k)
rows = []
for r in range(3):
    for c in range(r, 2 * r + 1):
        rows.append((r, c))
print(rows, r, c)
for top in range(2147483640, 2147483647, 3):
    pass
print(top)
