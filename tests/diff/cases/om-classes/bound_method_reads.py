# Reading a method through an instance gives a bound method each time, equal to the next one
# and called with its instance; an instance attribute of the same name, a property, a class
# changed after the first reads and __class__ assignment all come first.
class Counter:
    def __init__(self):
        self.n = 0

    def step(self, by=1):
        self.n += by
        return self.n


class Other:
    def step(self, by=1):
        return "other"


c = Counter()
m1 = c.step
m2 = c.step
print(m1 == m2, m1 is m2, m1(), m2(5), c.n)
callbacks = [c.step for _ in range(100)]
print(sum(cb() for cb in callbacks), c.n)

c.step = lambda by=1: "instance attribute"
print(c.step())
del c.step
print(c.step())

Counter.step = lambda self, by=1: "patched"
print(c.step())

c.__class__ = Other
print(c.step())


class WithProperty:
    @property
    def value(self):
        return "property"

    def method(self):
        return "method"


w = WithProperty()
print(w.value, w.method())
