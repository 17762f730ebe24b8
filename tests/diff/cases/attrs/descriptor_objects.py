# property, staticmethod and classmethod objects used directly, as descriptor-aware code
# (ORMs, validators, copying helpers) does.
class P:
    def __init__(self):
        self._x = 1

    @property
    def x(self):
        return self._x

    @x.setter
    def x(self, v):
        self._x = v * 10

    @property
    def ro(self):
        return "只读"

    @staticmethod
    def s(a):
        return a + 1

    @classmethod
    def c(cls, a):
        return cls.__name__ + ":" + str(a)


o = P()
pr = P.__dict__["x"]
print(pr.__get__(o, P), type(o).x.__get__(o), pr.__get__(None, P) is pr)
print(pr.fget(o), pr.fget is not None, pr.fset is not None, pr.fdel)
pr.__set__(o, 5)
print(o.x, pr.fget(o))
pr.fset(o, 2)
print(o.x)

ro = P.__dict__["ro"]
print(ro.fset, ro.__get__(o))
for f in [lambda: ro.__set__(o, 1), lambda: ro.__delete__(o), lambda: pr.__delete__(o)]:
    try:
        f()
    except AttributeError as e:
        print("AttributeError", e)
print(o.x)

try:
    pr.__get__(None, None)
except TypeError as e:
    print("TypeError", e)

# A getter error passes through __get__ unchanged.
class Q:
    @property
    def bad(self):
        raise ValueError("读数无效")

try:
    Q.__dict__["bad"].__get__(Q())
except ValueError as e:
    print("ValueError", e)

sm = P.__dict__["s"]
cm = P.__dict__["c"]
print(sm.__get__(o)(1), sm.__get__(None, P)(2), sm.__func__(3))
print(cm.__get__(o)(4), cm.__get__(None, P)(5), cm.__func__(P, 6))

class R(P):
    pass

print(cm.__get__(R())(7), cm.__get__(None, R)(8))

for name in ["fget", "__set__"]:
    try:
        getattr(sm, name)
    except AttributeError as e:
        print("AttributeError", e)
