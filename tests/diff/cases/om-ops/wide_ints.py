# Wide integers near the 48- and 64-bit edges, through every operator.
edges = [0, 1, -1, 2**47 - 1, -2**47, 2**47, 2**48, 2**62, 2**63 - 1, -2**63, 2**63, 2**64, -2**64 - 3, 12345, -98765, 3, -7]
ops = [lambda a, b: a + b, lambda a, b: a - b, lambda a, b: a * b, lambda a, b: a // b if b else None,
       lambda a, b: a % b if b else None, lambda a, b: a & b, lambda a, b: a | b, lambda a, b: a ^ b]
total = 0
for a in edges:
    for b in edges:
        for f in ops:
            r = f(a, b)
            if r is not None:
                total = total * 31 + r
                total %= 2**89
                print(r, end=" ")
    print()
print(total)
x = 1
s = 0
for i in range(10000):
    x = (x * 6364136223846793005 + 1442695040888963407) % 2**64
    y = x * 3
    y += 5
    y -= x
    s ^= y
print(x, s, type(x).__name__)
