# Item stores into lists: fresh and shared values, negative positions, a list stored into
# itself, replaced items that were the last holders of their objects, and the errors.
def fill(n):
    out = [None] * n
    for i in range(n):
        out[i] = [i, str(i)]
    return out


rows = fill(5)
shared = rows[2]
for i in range(len(rows)):
    rows[i] = shared
print(rows, rows[0] is rows[4])
shared.append("x")
print(rows[1])

a = [0, 1, 2]
a[-1] = a
print(len(a), a[2] is a)
a[-3] = "first"
a[2] = 2.5
print(a)

counts = [0] * 4
for k in [1, 3, 3, 0, 3, -1, -4]:
    counts[k] += 1
print(counts)

t = (1, 2)
cells = [t, t]
cells[0] = cells[1] = "s"
print(cells, t)

for bad in (4, -5):
    try:
        counts[bad] = 9
    except IndexError as e:
        print("IndexError", e)
try:
    counts["1"] = 0
except TypeError as e:
    print("TypeError", e)
print(counts)
