# Each case runs the same instructions (one function, so one set of call sites) several times
# to warm whatever they remember, then changes what they depend on; the next run must see it.
import math
import random
import struct


class Base:
    def m(self):
        return "base.m"

    def __lt__(self, other):
        return self.k < other.k


class Kid(Base):
    pass


class Other:
    def m(self):
        return "other.m"


def make(cls, k=0):
    o = cls()
    o.k = k
    return o


def read(o):
    return (o.m(), getattr(o, "k", None), getattr(o, "m")())


def run(label, warm, change, probe):
    for _ in range(5):
        warm()
    change()
    print(label, probe())


def sorted_keys(items):
    return [o.k for o in sorted(items)]


# Method calls and getattr on instances.
kid = make(Kid, 3)
run("class method replaced", lambda: read(kid),
    lambda: setattr(Kid, "m", lambda self: "kid.m"), lambda: read(kid))
run("base method replaced", lambda: read(make(Base)),
    lambda: setattr(Base, "m", lambda self: "base.m2"), lambda: read(make(Base)))
inst = make(Kid, 4)
run("instance attribute shadows", lambda: read(inst),
    lambda: setattr(inst, "m", lambda: "own.m"), lambda: read(inst))
run("instance attribute stored", lambda: read(inst),
    lambda: object.__setattr__(inst, "k", 40), lambda: read(inst))
other = make(Kid, 5)
run("__class__ assigned", lambda: read(other),
    lambda: setattr(other, "__class__", Other), lambda: read(other))
run("attribute deleted", lambda: getattr(inst, "k", None),
    lambda: delattr(inst, "k"), lambda: getattr(inst, "k", "gone"))

# Sorting by __lt__ after the class's order changes.
items = [make(Kid, k) for k in (3, 1, 2)]
run("__lt__ replaced", lambda: sorted_keys(items),
    lambda: setattr(Base, "__lt__", lambda self, other: self.k > other.k), lambda: sorted_keys(items))

# Subscripts and comparisons of builtin values, then of a subclass defining the hooks.
class Text(str):
    def __getitem__(self, i):
        return "item" + str(i)

    def __eq__(self, other):
        return True

    __hash__ = str.__hash__


def text_ops(t):
    return (t[0], t == "zz", t + "!", "b" in t)


run("str subclass with hooks", lambda: text_ops("abc"), lambda: None, lambda: text_ops(Text("abc")))


class Table(dict):
    def __contains__(self, key):
        return key == "always"


def table_ops(d):
    return ("k" in d, "always" in d)


run("dict subclass with __contains__", lambda: table_ops({"k": 1}), lambda: None,
    lambda: table_ops(Table(k=1)))

# Module functions: the same site called on another receiver; a builtin name shadowed.
def module_call(mod, x):
    return mod.floor(x)


class FakeMath:
    @staticmethod
    def floor(x):
        return "fake floor"


run("module site, other receiver", lambda: module_call(math, 2.5), lambda: None,
    lambda: module_call(FakeMath, 2.5))


def lengths(s):
    return len(s)


def shadow_len():
    global len
    len = lambda s: "shadowed"


run("builtin name shadowed by a global", lambda: lengths("abcd"), shadow_len, lambda: lengths("abcd"))
del len
print("builtin again", lengths("abcd"))


def draws():
    random.seed(5)
    return (random.randrange(100), struct.pack("<H", 7))


run("native module calls", draws, lambda: None, draws)


# Native objects' methods: the same site on a script object, and a name the class lacks.
from collections import deque


def appender(q, x):
    q.append(x)
    return len(q)


class Queue:
    def append(self, x):
        self.last = x

    def __len__(self):
        return 99


run("native method site, other receiver", lambda: appender(deque(), 1), lambda: None,
    lambda: appender(Queue(), 1))


def missing(q):
    try:
        return q.push(1)
    except AttributeError:
        return "AttributeError"


run("native method missing", lambda: missing(deque()), lambda: None, lambda: missing(deque()))
