# `in` and `not in` of classes among the items of lists and tuples: script classes with and
# without a metaclass, builtin types, classes met among strs, ints and instances, and a
# metaclass whose __eq__ answers for its classes whichever side they stand on.
from fractions import Fraction


class A:
    pass


class B(A):
    pass


class C:
    def __eq__(self, other):
        print("C.__eq__", type(other).__name__)
        return True


print(A in (A, B), B in [A], A not in (B,), A in (), A in [int, str, B, A])
print(type(A()) in (B, A), type(B()) in (A,), type(3) in (A, int), int in (A, B), complex in (str, complex))
print(A in ["A", 1, None, 2.5, len], "A" in (A, B), 1 in (A, B, 1), 1.0 in (A, 1), True in [B, 1])
print(C in (A, C), A in (C,), Fraction in (A, Fraction), float in (Fraction, complex, float))
print(A in [C()], C() in [A], A in [[A]], [A] in [[A]], (A,) in [(A,)])


class Meta(type):
    def __eq__(cls, other):
        print("Meta.__eq__", cls.__name__)
        return other is cls or other == "same"

    def __hash__(cls):
        return 0


class M(metaclass=Meta):
    pass


print(M in (A, M), A in (M,), "same" in (M,), int in [M], M not in [A, int])
for group in [(A, B), [B, C], (), [A, "A", 3]]:
    for cls in (A, B, C, int, str):
        print(cls.__name__, cls in group, cls not in group)


def kinds(values, scalars, seen):
    # The tests as branch conditions and as values inside a function, where locals feed them.
    out = []
    for v in values:
        t = type(v)
        if t in scalars:
            out.append("scalar")
        elif t not in (list, A, M):
            out.append("other" if id(v) not in seen else "seen")
        else:
            out.append(t in [A, B] or id(v) in seen)
        seen[id(v)] = t in (dict, C)
    return out


objs = [1, "s", 2.5, None, A(), B(), [], {}, C(), M()]
seen = {}
print(kinds(objs, (int, str, float, complex), seen))
print(kinds(objs, (A, B, bool), seen))
print(kinds(objs, [], seen), sorted(seen.values()))
