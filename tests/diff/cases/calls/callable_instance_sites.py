# One call site meeting callable instances among other callables many times: __call__ with
# defaults, inherited, replaced on the class between calls, a staticmethod or a *args one,
# a generator, an exception raised inside, and binding errors after calls that bound.
class Act:
    def __init__(self, k):
        self.k = k

    def __call__(self, a, b=10):
        return ("act", self.k, a, b)


class Sub(Act):
    pass


class Static:
    @staticmethod
    def __call__(a, b=20):
        return ("static", a, b)


class Star:
    def __call__(self, *args):
        return ("star", args)


class Gen:
    def __call__(self, n):
        return (i for i in range(n))


class Boom:
    def __call__(self, a):
        raise KeyError(a)


def plain(a, b=30):
    return ("plain", a, b)


def site(fn, i):
    return fn(i)


def site2(fn, i):
    return fn(i, -i)


callables = [Act(1), plain, Sub(2), Static(), Star(), Act(3), tuple]
for i in range(3):
    print([site(fn, i) for fn in callables[:-1]], site(callables[-1], [i]))
    print([site2(fn, i) for fn in callables[:-1]])
print(list(site(Gen(), 4)))

a = Act(4)
out = []
for i in range(6):
    if i == 3:
        Act.__call__ = lambda self, a, b=0: ("replaced", self.k, a, b)
    out.append((site(a, i), site(Sub(5), i)))
print(out)

for fn, args in [(Act(6), ()), (Act(6), (1, 2, 3)), (Boom(), (1,)), (Static(), (1, 2, 3))]:
    for _ in range(2):
        try:
            print(fn(*args))
        except TypeError:
            print("TypeError")
        except KeyError as e:
            print("KeyError", e)


class Deep:
    def __call__(self, n):
        return 0 if n == 0 else 1 + self(n - 1)


print(Deep()(200))
