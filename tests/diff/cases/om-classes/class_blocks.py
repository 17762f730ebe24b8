# Class bodies that read their own names back: method defaults and decorators see the body's
# names; defs inside if/try blocks of a class body are methods; super() in classes that stand
# inside a block or a function.
import sys


class Defaults:
    base = 10
    marker = object()

    def deco(f):
        return f

    @deco
    def m(self, d=base, missing=marker):
        return d + 1, missing is Defaults.marker


print(Defaults().m())


class B:
    def hello(self):
        return "B"


class A(B):
    x = 1
    if sys:
        def f(self):
            return self.x + 1

        def hello(self):
            return "A" + super().hello()
    else:
        def f(self):
            return 0
    try:
        import nowhere_at_all_module
    except ImportError:
        def g(self):
            return "g"


print(A().f(), A().g(), A().hello())

if sys:
    class C(B):
        def hello(self):
            return "C" + super().hello()

    print(C().hello())


def outer(n):
    class K(B):
        step = n
        if True:
            def m(self, k=step):
                return k * 2

        def hello(self):
            return "K" + super().hello()

    return K().m(), K().hello()


print(outer(4))

if sys:
    def block_def(v, w=3):
        return v + w
else:
    def block_def(v, w=3):
        return v - w
print(block_def(1))
for i in range(3):
    def counter(v=i):
        return v
print(counter())
