class Meta(type):
    def __call__(cls, *args):
        print("Meta.__call__", cls.__name__, args)
        return 42


class K(metaclass=Meta):
    pass


class C:
    def m(self, x):
        return x * 2

    @staticmethod
    def s(x):
        return x + 1

    @classmethod
    def c(cls, x):
        return cls.__name__ + str(x)


print(K(1, 2))
o = C()
f = o.m
print(f(3), C.s(1), o.s(2), C.c(1), o.c(2))
o.m = lambda x: "own " + str(x)
print(o.m(1))
