# Calls of several shapes: plain functions, defaults, keyword arguments, methods and closures.
def add(a, b):
    return a + b


def scaled(a, b=2, c=3):
    return a * b + c


def keyword(a, *, step=1):
    return a + step


class Counter:
    def __init__(self):
        self.n = 0

    def bump(self, k):
        self.n += k
        return self.n


def make_adder(k):
    def adder(x):
        return x + k
    return adder


def main(n):
    c = Counter()
    inc = make_adder(3)
    total = 0
    for i in range(n):
        total = add(total, i)
        total = scaled(total % 1000, 3)
        total = keyword(total, step=2)
        total += c.bump(1) % 7
        total = inc(total)
    print(total)
    print(c.n)


main(1300000)
