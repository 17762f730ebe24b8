# type() of files, functions, methods, builtin functions, generators, modules and descriptors:
# none of these kinds has a class of its own here, so type() gives object; property,
# staticmethod and classmethod make descriptors and are functions, not classes.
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


def attempt(what):
    try:
        return what()
    except TypeError as e:
        return "TypeError " + str(e)


with open(P, "w") as w, open(P, "rb") as rb, open(P, "wb") as wb:
    with open(P) as r:
        for f in (w, r, rb, wb):
            t = type(f)
            print(t.__name__, t is object, isinstance(f, t), t is type(f))
        print(type(w) is type(r), type(rb) is type(wb))

ns = C.__dict__
for name, cls in (("p", property), ("s", staticmethod), ("c", classmethod)):
    d = ns[name]
    print(name, type(d) is cls, type(d).__name__, attempt(lambda: isinstance(d, cls)))
print(type(property) is type, repr(property), callable(property), type(ns["c"]) is object)

k = C()
samples = [k.m, C.c, C.m, C.s, plain, lambda: 0, len, print, gen(), os]
for v in samples:
    t = type(v)
    print(t.__name__, t is object, t is type(v), isinstance(v, t))
print(type(k.m) is type(plain), type(len) is type(os), isinstance(5, type(plain)))

os.remove(P)
os.rmdir(T)
