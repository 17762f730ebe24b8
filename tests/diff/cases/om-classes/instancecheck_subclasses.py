# Metaclass hooks for instances and subclasses: which values reach __instancecheck__ and
# __subclasscheck__, and how tuples of candidates are tested.
class Meta(type):
    def __instancecheck__(cls, inst):
        print("  instancecheck", cls.__name__, type(inst).__name__)
        return getattr(inst, "ok", True)

    def __subclasscheck__(cls, sub):
        print("  subclasscheck", cls.__name__, sub.__name__)
        return sub.__name__ != "Refused"


class A(metaclass=Meta):
    pass


class B(A):
    pass


class Refused(B):
    pass


class X:
    pass


b = B()
b.ok = False
a = A()
a.ok = False
for label, value in [("A()", a), ("B() refused", b), ("X()", X()), ("5", 5)]:
    print(label, isinstance(value, A), isinstance(value, (int, A)))
print("B()", isinstance(B(), B))
for sub in [A, B, Refused, X, int]:
    print(sub.__name__, issubclass(sub, A), issubclass(sub, (str, B)))


# A plain metaclass without hooks: the class order decides.
class Plain(type):
    pass


class P(metaclass=Plain):
    pass


class Q(P):
    pass


print(isinstance(Q(), P), isinstance(P(), Q), issubclass(Q, P), issubclass(P, Q))
