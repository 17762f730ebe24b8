# Storing __defaults__ and __kwdefaults__ on a function object changes what later calls fill
# in, through positional, keyword and value calls.


def make():
    def f(a, b=1, c=2):
        return (a, b, c)

    def k(a, *, x=1, y=2):
        return (a, x, y)

    return f, k


f, k = make()
print(f(0), f.__defaults__)
f.__defaults__ = (10, 20)
print(f(0), f(0, 5), f(0, c=7), f(a=0), f.__defaults__)
g = f
print(g(0), [f(i) for i in range(2)], list(map(f, [3])))
f.__defaults__ = None
print(f.__defaults__)
try:
    f(0)
except TypeError:
    print("TypeError: missing")
print(f(0, 1, 2), f(0, c=2, b=1))
f.__defaults__ = (3,)
print(f(0, 1), f(0, b=1), f.__defaults__)
for bad in ([1, 2], 5, {"b": 1}):
    try:
        f.__defaults__ = bad
    except TypeError as e:
        print("TypeError:", e)
print(f.__defaults__)

print(k(0), k(0, y=3), k.__kwdefaults__)
k.__kwdefaults__ = {"x": 100, "y": 200}
print(k(0), k(0, y=3), k(a=0, x=4), k.__kwdefaults__)
k.__kwdefaults__ = {"y": 9}
print(k(0, x=1))
try:
    k(0)
except TypeError:
    print("TypeError: missing x")
k.__kwdefaults__ = None
print(k.__kwdefaults__)
for bad in ((1,), "x"):
    try:
        k.__kwdefaults__ = bad
    except TypeError as e:
        print("TypeError:", e)


def outer(n):
    def inner(a, b=n):
        return a + b
    return inner


h = outer(1)
print(h(1))
h.__defaults__ = (100,)
print(h(1), outer(1)(1), outer(2)(1))


class C:
    def m(self, x=1):
        return x


C.m.__defaults__ = (42,)
print(C().m(), C().m(3), C().m(x=5))
l = lambda x=1, *, y=2: (x, y)
l.__defaults__ = ("new",)
l.__kwdefaults__ = {"y": "kw"}
print(l(), l(y=0))


# More defaults than parameters: the last ones belong to the parameters.
def make_long():
    def p(a, b=1):
        return (a, b)

    def s(a, b=1, *r):
        return (a, b, r)

    def kw(a, b=1, *, c=0):
        return (a, b, c)

    return p, s, kw


p, s, kw = make_long()
for fn in (p, s, kw):
    fn.__defaults__ = (5, 6, 7)
print(p(), p(0), p(b=2), p(0, b=3), list(map(p, [1])), p.__defaults__)
print(s(), s(0), s(0, 1, 2))
print(kw(), kw(0), kw(c=1), kw(b=2))
