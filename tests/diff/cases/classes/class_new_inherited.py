class B:
    pass
class L(list):
    pass
b = B.__new__(B)
print(type(b).__name__, hasattr(B, "__new__"))
l = L.__new__(L)
print(type(l).__name__, l)
class N:
    def __new__(cls, x):
        o = super().__new__(cls)
        o.x = x
        return o
print(N.__new__(N, 3).x, N(4).x)
