# Classes and functions looked at from scripts: what decorators, abc-style helpers and
# metaclasses read and write.


class A:
    pass


class B(A):
    pass


print(isinstance(A, type), isinstance(B(), type), isinstance(int, type))
print(int.__mro__, str.__bases__, object.__mro__)
print(object.__bases__, KeyError.__mro__)
print(issubclass(bool, object), issubclass(int, bool))


def f(a, b=2, *rest, k=3):
    return a


print(f.__name__, f.__qualname__, f.__module__, f.__defaults__, f.__kwdefaults__)
print(f is f, (lambda: 0).__name__)
f.tag = "t"
f.count = 1
f.count += 1
print(f.tag, f.count, sorted(f.__dict__.items()))
g = f
print(g.tag, getattr(f, "missing", "none"), hasattr(f, "tag"))


def outer():
    def inner():
        return 1

    return inner


print(outer().__qualname__, outer() is outer())


class K:
    def m(self):
        return 1


print(K.m.__name__, K.m.__qualname__)


class Meta(type):
    def __init__(cls, name, bases, ns):
        type.__init__(cls, name, bases, ns)
        cls.made_by = "Meta"

    def __call__(cls, *args):
        obj = type.__call__(cls, *args)
        obj.via_meta = True
        return obj


class P(metaclass=Meta):
    def __init__(self, v):
        self.v = v


p = P(7)
print(P.made_by, p.v, p.via_meta, isinstance(P, type), isinstance(P, Meta))


class Doubling:
    def __setattr__(self, name, value):
        super().__setattr__(name, value * 2)


d = Doubling()
d.x = 4
print(d.x, super(Doubling, d).__getattribute__("x"))


class Shown:
    def __str__(self):
        return "str!"

    def __repr__(self):
        return "repr!"


s = Shown()
print("%s %r" % (s, s), "%s" % s, "[%5s]" % s, "%(a)s" % {"a": s}, "%d%%" % 5)
print("%s" % [s], "%r" % (s,))
