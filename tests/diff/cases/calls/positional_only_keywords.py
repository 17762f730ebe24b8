# Keyword calls of functions with positional-only parameters, repeated so that each call site
# binds the same way again: keywords fill the parameters after "/", a keyword named like a
# positional-only parameter lands in **kwargs (or is refused without one), defaults fill the
# rest, and methods, __init__ and __new__ bind alike.
def f(a, b=2, /, c=3, *, d=4, **kw):
    return a, b, c, d, kw


def h(a, /, b):
    return a + b


class K:
    def __init__(self, a, /, **kw):
        self.a, self.kw = a, kw

    def m(self, /, **kw):
        return sorted(kw.items())


class T(tuple):
    def __new__(cls, /, *items, **kw):
        return tuple.__new__(cls, items + tuple(kw.values()))


out = []
for i in range(3):
    out.append(f(i, c=i + 1))
    out.append(f(i, 5, d=i, a="kw-a", b="kw-b"))
    out.append(f(i, a=i * 2))
    out.append(h(i, b=10))
    k = K(i, a=-i, self="s")
    out.append((k.a, k.kw))
    out.append(k.m(self=1, other=2))
    out.append(K.m(k, self=3))
    out.append(T(1, 2, x=i))
for row in out:
    print(row)

for call in (lambda: h(1, a=2, b=3), lambda: h(a=1, b=2), lambda: f(c=1),
             lambda: f(1, 2, 3, 4), lambda: K(a=1)):
    for _ in range(2):
        try:
            print(call())
        except TypeError:
            print("TypeError")
