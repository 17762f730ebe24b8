# A Counter subclass with its own item store sees every count it is given; counting stops at an
# unhashable element and keeps the counts made before it.
from collections import Counter


class Logged(Counter):
    def __setitem__(self, key, value):
        print("  set", key, value)
        super().__setitem__(key, value)


c = Logged("abca")
print(sorted(c.items()))
c.update("ab")
c.update({"z": 2})
c.update(["z"], q=1)
print(sorted(c.items()))


class Plain(Counter):
    pass


print(sorted(Plain("hello").items()))

for make in [lambda: Counter(), lambda: Counter("x"), lambda: Logged()]:
    target = make()
    try:
        target.update(["a", "b", "a", [1], "c"])
    except TypeError:
        print("TypeError", sorted(target.items()))


class Failing:
    def __init__(self):
        self.left = 2

    def __iter__(self):
        return self

    def __next__(self):
        if self.left == 0:
            raise ValueError("stop")
        self.left -= 1
        return "p"


c = Counter()
try:
    c.update(Failing())
except ValueError as e:
    print("ValueError", e, dict(c))
try:
    Counter(["a", {}])
except TypeError:
    print("TypeError from the constructor")
