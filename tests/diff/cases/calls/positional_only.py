# Positional-only parameters: a keyword of the same name goes to **kwargs.
def f(a, /, **kw):
    return a, kw


def g(a, b=2, /, c=3, *, d, **kw):
    return a, b, c, d, kw


def plain(a, b=5, /):
    return a + b


class C:
    def m(self, a, /, **kw):
        return a, kw

    @staticmethod
    def s(a, /, **kw):
        return a, kw

    @classmethod
    def c(cls, a, /, **kw):
        return cls.__name__, a, kw


def outer():
    def inner(x, /, **kw):
        return x, kw
    return inner


lam = lambda a, /, **k: (a, k)
print(f(1, a=2))
print(g(1, d=4, a=9, b=8))
print(g(1, 2, c=3, d=5, a=1))
print(plain(1), plain(1, 2))
print(C().m(1, a=2), C.s(1, a=2), C.c(1, a=2), C.m(C(), 1, a=2))
print(outer()(1, x=2), lam(1, a=2))
value = f
print(value(1, a=2))
for call in (lambda: plain(a=1), lambda: plain(1, b=2), lambda: f(a=1)):
    try:
        call()
    except TypeError:
        print("TypeError")
