# 10^6 each of random(), randrange(1000), choice and gauss, and a shuffle of 10^5 items.
import random

random.seed(12345)
acc = 0.0
for i in range(1000000):
    acc += random.random()
n = 0
for i in range(1000000):
    n += random.randrange(1000)
items = list(range(100))
c = 0
for i in range(1000000):
    c += random.choice(items)
g = 0.0
for i in range(1000000):
    g += random.gauss(0.0, 1.0)
big = list(range(100000))
random.shuffle(big)
print(round(acc, 6), n, c, round(g, 6), big[:5])
