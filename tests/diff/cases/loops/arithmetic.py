# Int, big-int and float arithmetic in while loops and counted range loops.
def collatz_steps(n):
    steps = 0
    while n != 1:
        if n % 2 == 0:
            n //= 2
        else:
            n = 3 * n + 1
        steps += 1
    return steps


total = 0
for i in range(1, 2000):
    total += collatz_steps(i)
print(total)

big = 1
for i in range(1, 60):
    big *= i
print(big, big % 1000000007, big // 10 ** 70)

x = 0.0
i = 0
while i < 1000:
    x += 1 / (i + 1)
    i += 1
print(x)

acc = 0
for i in range(100, 0, -7):
    acc = acc * 3 + i
print(acc)
for i in range(5, 5):
    print("never")
for i in range(0, -10, -3):
    print(i, end=" ")
print()
