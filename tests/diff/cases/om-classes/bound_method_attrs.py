# Bound methods of script classes expose their receiver and function, and pass other
# attribute reads to the function, as callbacks registries and signal-style dispatchers use.
import functools


class Base:
    @classmethod
    def make(cls, *a):
        return cls(*a)

    def __init__(self, v=0):
        self.v = v

    def read(self):
        return self.v


class Sub(Base):
    pass


s = Sub(7)
m = s.read
print(m.__self__ is s, m.__func__ is Base.read, m.__name__, m.__qualname__, m())
print(m.__func__(Sub(3)), m.__self__.v)
cm = Sub.make
print(cm.__self__ is Sub, cm.__func__ is Base.__dict__["make"].__func__, cm.__name__, cm(4).v)


def traced(f):
    @functools.wraps(f)
    def inner(self, *a):
        return ("包装", f(self, *a))
    return inner


class Valve:
    @traced
    def open(self, pct):
        return pct


v = Valve()
print(v.open(30), v.open.__name__, v.open.__wrapped__(v, 5))

# Handlers kept as bound methods, told apart by their receivers.
handlers = [Sub(1).read, Sub(2).read, s.read]
print([h.__self__.v for h in handlers], [h() for h in handlers])

try:
    m.nothing
except AttributeError as e:
    print(type(e).__name__, e)


# property.getter and .setter make a new property, also from a base class.
class A:
    @property
    def level(self):
        return "A"


class C(A):
    @A.level.getter
    def level(self):
        return "C"


class D(A):
    def _store(self, value):
        self.kept = value

    level = A.level.setter(_store)


d = D()
d.level = "高"
print(C().level, A().level, d.level, d.kept)
