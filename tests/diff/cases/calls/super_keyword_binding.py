# Calls through super() that name keywords, or reach a parent method with *args, **kwargs or
# keyword-only parameters: each binding must match the plain call's, errors included (their
# texts are VoraRa's own).


class Base:
    def __init__(self, x, y=0, **extra):
        self.x = x
        self.y = y
        self.extra = extra

    def f(self, a, b=2, *, c=3):
        return (type(self).__name__, a, b, c)

    def g(self, *args, **kwargs):
        return (args, sorted(kwargs.items()))

    def h(self, a, /, b):
        return (a, b)


class Mid(Base):
    def __init__(self, x, z=5, **extra):
        super().__init__(x, tag=z, **extra)  # keyword beside **kwargs
        self.z = z

    def f(self, a, b=7, *, c=8):
        return ("mid",) + super().f(a, b=b, c=c)

    def g(self, *args, **kwargs):
        return super().g(*args, **kwargs)


class Leaf(Mid):
    def __init__(self, x, **extra):
        super().__init__(x, y=1, **extra)

    def f(self, a, b=9, *, c=10):
        return ("leaf",) + super().f(a, c=c)

    def positional(self, *args):
        return super().g(*args)

    def parent_star(self, a):
        return super().g(a, a + 1)  # positional call of a parent with *args and **kwargs

    def generator_argument(self, n):
        return super().g((x * x for x in range(n)), k=n)[0][0]

    def keyword_h(self, a, b):
        return super().h(a, b=b)

    def bad(self, which):
        if which == 0:
            return super().f(1, d=4)
        if which == 1:
            return super().f(1, 2, b=3)
        if which == 2:
            return super().f(b=3)
        if which == 3:
            return super().h(a=1, b=2)
        return super().f(1, 2, 3)


for i in range(3):
    o = Leaf(i, w=i * 2)
    print(o.x, o.y, o.z, sorted(o.extra.items()))
    print(o.f(i), o.f(i, c=-i), Mid(i).f(i, b=0))
    print(o.g(1, 2, k=3), o.positional(4, 5), o.parent_star(i), o.keyword_h(i, -i))
    print(Base.f(o, 1, c=2), Mid.f(o, 3, b=4), list(o.generator_argument(i + 2)))

for which in range(5):
    try:
        Leaf(0).bad(which)
    except TypeError:
        print("TypeError", which)

try:
    Leaf(1, x=2)
except TypeError:
    print("TypeError")


class Kept(Base):
    def f(self, a, b=2, *, c=3):
        m = super().f
        return m(a, c=c + 1)


k = Kept(0)
print(k.f(1), k.f(2, c=5))
sup = super(Kept, k)
print(sup.f(3, b=4), sup.g(1, z=2))

for n in range(4):
    print(Leaf(n, w=n).f(n, c=n) == ("leaf", "mid", "Leaf", n, 7, n))
