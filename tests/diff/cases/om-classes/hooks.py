# Class hooks: __init_subclass__ with keywords, __set_name__, metaclasses and type().
class Registry:
    names = []

    def __init_subclass__(cls, tag="none", **kw):
        Registry.names.append((cls.__name__, tag))


class A(Registry, tag="a"):
    pass


class B(A):
    pass


print(Registry.names)


class Field:
    def __set_name__(self, owner, name):
        print("set_name", owner.__name__, name)


class Model:
    first = Field()
    second = Field()


class Meta(type):
    def __init__(cls, name, bases, ns):
        print("Meta.__init__", name)


class K(metaclass=Meta):
    pass


class L(K):
    pass


print(type(K).__name__, type(L).__name__)
N = type("N", (A,), {"x": 5})
print(N.x, N.__name__, [c.__name__ for c in N.__mro__ if c is not object])
try:
    class P(A, flag=1):
        pass
except TypeError:
    print("P fails")
try:
    class S(str, int):
        pass
except TypeError:
    print("S fails")
