# Instances called through their class's __call__: positional, keyword, default and star
# arguments, a __call__ found on a base class, replaced on the class, shadowed in vain by an
# instance attribute, a generator __call__, errors raised inside and binding errors.


class Scale:
    def __init__(self, k):
        self.k = k

    def __call__(self, x, offset=0, *rest, **named):
        return x * self.k + offset + sum(rest) + sum(named.values())


s = Scale(3)
print(s(2), s(2, 1), s(2, 1, 10, 20), s(x=4), s(1, offset=5, extra=100))
print([s(i) for i in range(5)], list(map(s, [1, 2])), sorted([3, 1, 2], key=Scale(-1)))


class Double(Scale):
    pass


print(Double(2)(21))

s.__call__ = lambda x: "instance attribute"
print(s(1))
Scale.__call__ = lambda self, x: ("replaced", x, self.k)
print(s(7), Double(4)(8))


class Counter:
    def __call__(self, n):
        for i in range(n):
            yield i * i


print(list(Counter()(5)))


class Picky:
    def __call__(self, a, b):
        if a > b:
            raise ValueError("a > b: %d > %d" % (a, b))
        return b - a


p = Picky()
print(p(1, 5))
for args in [(5, 1), (1,), (1, 2, 3)]:
    try:
        print(p(*args))
    except ValueError as exc:
        print("ValueError", exc)
    except TypeError:
        print("TypeError")


class Depth:
    def __call__(self, n):
        return 0 if n == 0 else 1 + self(n - 1)


print(Depth()(200))


class NoCall:
    pass


try:
    NoCall()()
except TypeError as exc:
    print(exc)


class Static:
    @staticmethod
    def __call__(x):
        return ("static", x)


print(Static()(9))
