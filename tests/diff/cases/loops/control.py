# break, continue and else on while and for loops, nested.
found = []
for a in range(2, 30):
    for b in range(2, a):
        if a % b == 0:
            break
    else:
        found.append(a)
print(found)

n = 0
while True:
    n += 1
    if n % 3:
        continue
    if n > 20:
        break
print(n)

count = 0
while count < 3:
    count += 1
else:
    print("while else", count)

for i in range(3):
    for j in range(3):
        if j == i:
            continue
        if j > 1:
            break
        print(i, j)
