# Classes with __iter__ and __next__: for loops, list(), next() with a default, and a
# StopIteration that leaves nothing pending.
class Countdown:
    def __init__(self, start):
        self.n = start

    def __iter__(self):
        return self

    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n + 1


for v in Countdown(3):
    print(v)
print(list(Countdown(4)))
c = Countdown(1)
print(next(c), next(c, "done"))


class Bag:
    def __init__(self, *items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


a, b = Bag("x", "y")
print(a, b)
print(sorted(Bag(3, 1, 2)))
