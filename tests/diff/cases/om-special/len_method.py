# len() of instances whose class defines __len__: the results it accepts, errors raised inside
# the method or by what it returns, defaults and inheritance, and calls nested in expressions.
class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class Wrapped(list):
    def __len__(self):
        return 42


class Defaults:
    def __len__(self, extra=5):
        return extra


class Lambda:
    __len__ = lambda self: 7


class Raises:
    def __len__(self):
        raise KeyError("inside")


class Child(Sized):
    pass


for v in (0, 3, True, False, 2**40, "x", None, 3.0, [1]):
    try:
        print(repr(v), len(Sized(v)))
    except TypeError:
        print(repr(v), "TypeError")
print(len(Wrapped([1, 2])), len(Defaults()), len(Lambda()), len(Child(6)), len(Sized(4)) + len(Sized(5)))
try:
    len(Raises())
except KeyError as e:
    print("KeyError", e)


def guarded():
    try:
        return len(Raises())
    finally:
        print("finally")


try:
    guarded()
except KeyError:
    print("caught")
print(sum(len(Sized(i)) for i in range(100)), [len(Sized(i)) for i in range(5)])
print(bool(Sized(0)), bool(Sized(2)), not Sized(0), len(Sized(len(Sized(3)))))


# The method may change the class while it runs; the next call sees the change.
class Shifty:
    def __len__(self):
        Shifty.__len__ = lambda self: 100
        return 1


s = Shifty()
print(len(s), len(s), len(Shifty()))
