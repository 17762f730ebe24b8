# The sampling and distribution functions on the shared generator.
import random

random.seed(12345)
print(random.choices("abcde", k=8))
print(random.choices(range(5), weights=[1, 0, 3, 0.5, 2], k=6))
print(random.choices([10, 20, 30], cum_weights=[1, 1, 5], k=5))
print(random.sample(range(20), 5), random.sample("abcdefgh", 3), random.sample([1, 2, 3], 0))
print(random.sample(["x", "y", "z"], 2, counts=[3, 1, 2]))
print(random.triangular(), random.triangular(1.0, 4.0), random.triangular(1.0, 4.0, 3.5), random.triangular(2.0, 2.0, 2.0))
print(random.expovariate(1.0), random.expovariate(3.5))
for alpha in (0.3, 1.0, 2.5, 30.0):
    print(alpha, random.gammavariate(alpha, 2.0), random.gammavariate(alpha, 0.5))
print(random.betavariate(0.5, 0.5), random.betavariate(2.0, 5.0))
print(random.vonmisesvariate(1.0, 0.0), random.vonmisesvariate(1.0, 4.0), random.vonmisesvariate(-2.0, 0.5))
print(random.paretovariate(1.5), random.weibullvariate(2.0, 1.5))


def check(f, *args, **kwargs):
    try:
        f(*args, **kwargs)
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)


check(random.choices, [1, 2, 3], cum_weights=[0, 0, 0])
check(random.choices, "ab", [1], k=2)
check(random.choices, "ab", [1, 2], cum_weights=[1, 2])
check(random.sample, range(3), 4)
check(random.sample, range(3), -1)
check(random.gammavariate, 0.0, 1.0)
check(random.betavariate, 1.0, -1.0)
print(random.random())
