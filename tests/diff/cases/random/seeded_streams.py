# The shared generator after integer seeds: floats, bits, ranges, choices and shuffles.
import random

for s in (0, 1, 42, -42, 42.0, 2**100 + 5, 2**32, 2**64 - 1, True):
    random.seed(s)
    print(s, random.random(), random.getrandbits(32), random.getrandbits(64), random.getrandbits(40))
    print(random.getrandbits(1), random.getrandbits(33), random.getrandbits(200), random.getrandbits(0))
    print([random.randrange(10) for i in range(5)], [random.randint(1, 6) for i in range(5)])
    print([random.randrange(0, 100, 7) for i in range(5)], [random.randrange(10, 0, -3) for i in range(5)])
    print(random.randrange(2**80), random.randrange(-2**70, 2**70, 3**20), random.randrange(-2**63, 2**63))
    print(random.randrange(2**64), random.randint(-5, 5), random.randrange(10**30, 10**30 + 9, 2))
    print(random.uniform(3, 1), random.uniform(-1e9, 1e9), random.choice("abcdef"), random.choice(range(1000)))
    items = list(range(20))
    random.shuffle(items)
    print(items, random.choice(items), random.choice((7, 8, 9)))
    print(random.gauss(), random.gauss(10, 0.5), random.gauss(mu=1.0), random.normalvariate(), random.normalvariate(5, 2))
random.seed(42)
print(random.getrandbits(0), random.random())
