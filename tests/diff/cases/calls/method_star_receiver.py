# Methods whose receiver is taken by *args (and by **kwargs next to it): the instance is the
# first item, through every way of calling them.
class A:
    def m(*args):
        return len(args)

    def first(*args):
        return type(args[0]).__name__, args[1:]

    def both(*args, **kwargs):
        return len(args), sorted(kwargs)

    @classmethod
    def cm(*args):
        return len(args), args[0].__name__

    @staticmethod
    def sm(*args):
        return args


a = A()
print(A().m(), a.m(1, 2), A.m(a), A.m())
print(a.first(), a.first("x", 3))
print(a.both(1, k=2), A.both(a, z=1, y=2))
print(a.cm(), A.cm(1), a.sm(), A.sm(1, 2))
bound = a.m
print(bound(), bound(*range(3)), list(map(a.m, [1, 2])))
print(getattr(a, "first")(None))


class B(A):
    def m(*args):
        return "B", super(B, args[0]).m(*args[1:])


print(B().m(7), B().first())


class C:
    def __init__(*args, **kwargs):
        args[0].got = (len(args), kwargs)


print(C().got, C(1, 2).got, C(k=3).got)
