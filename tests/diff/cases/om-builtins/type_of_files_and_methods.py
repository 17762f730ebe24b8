# type() of files, descriptors, functions and methods is the value's own class: its name, its
# identity across values of one kind, and isinstance against it.
import os

T = "/tmp/tolva-diff-typekinds-" + str(os.getpid())
os.makedirs(T, exist_ok=True)
P = T + "/t.txt"


class C:
    @property
    def p(self):
        return 1

    @staticmethod
    def s():
        return 2

    @classmethod
    def c(cls):
        return 3

    def m(self):
        return 4


def plain():
    pass


def gen():
    yield 1


with open(P, "w") as w, open(P, "rb") as rb, open(P, "wb") as wb:
    with open(P) as r:
        for f in (w, r, rb, wb):
            t = type(f)
            print(t.__name__, t.__module__, isinstance(f, t), t is type(f))
        print(type(w) is type(r), type(rb) is type(wb), isinstance(rb, type(r)))

ns = C.__dict__
for name, cls in (("p", property), ("s", staticmethod), ("c", classmethod)):
    d = ns[name]
    print(name, type(d) is cls, type(d).__name__, isinstance(d, cls), isinstance(d, (int, cls)))
print(isinstance(ns["p"], staticmethod), isinstance(ns["s"], property), isinstance(C.m, property))
print(type(property), type(property) is type, repr(property), repr(type(ns["c"])))

k = C()
samples = [("method", k.m), ("method", C.c), ("function", C.m), ("function", C.s),
           ("function", plain), ("function", lambda: 0), ("builtin_function_or_method", len),
           ("builtin_function_or_method", print), ("generator", gen()), ("module", os)]
for want, v in samples:
    t = type(v)
    print(want, t.__name__ == want, t is type(v), isinstance(v, t), t.__module__, t is object)
print(type(k.m) is type(C.c), type(plain) is type(C.m), type(len) is type(print))
print(isinstance(plain, type(k.m)), isinstance(k.m, type(plain)), isinstance(5, type(plain)))
print(isinstance(plain, (int, type(plain))), issubclass(type(plain), object), type(type(plain)) is type)
for attempt in (lambda: type(len)(), lambda: setattr(type(len), "x", 1)):
    try:
        attempt()
    except TypeError as e:
        print("TypeError", e)
print(hasattr(type(len), "x"))

os.remove(P)
os.rmdir(T)
