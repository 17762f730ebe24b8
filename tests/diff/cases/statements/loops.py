for i in range(3):
    print(i)
for i in range(10, 0, -3):
    print(i)
for i in range(2, 2):
    print("never")
else:
    print("empty range, else runs")
total = 0
for i in range(1, 20):
    if i % 3 == 0:
        continue
    if i > 10:
        break
    total += i
else:
    total = -1
print(total)
for i in range(3):
    for j in range(3):
        if j == i:
            break
    else:
        print("no break", i)
print("last", i, j)
n = 4
for k in range(n):
    n -= 1
print(n, k)
step = 0
try:
    for z in range(0, 5, step):
        pass
except ValueError as e:
    print("ValueError", e)
