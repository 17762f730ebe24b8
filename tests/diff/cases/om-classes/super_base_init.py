# super().__init__(...) that reaches no script __init__: object's, a builtin exception's and a
# builtin container's, under single and multiple inheritance, and after a class of the order
# gains an __init__ of its own.
class Plain:
    def __init__(self, x):
        super().__init__()
        self.x = x


class Fault(Exception):
    def __init__(self, code, *more):
        super().__init__(f"code {code}", *more)
        self.code = code


class Quiet(LookupError):
    def __init__(self):
        super().__init__()


class Deeper(Fault):
    def __init__(self):
        super().__init__(9, "deeper")


class Items(list):
    def __init__(self, it, tail):
        super().__init__(it)
        self.append(tail)


class Table(dict):
    def __init__(self, pairs):
        super().__init__(pairs)
        self.extra = len(self)


class Mixin:
    def __init__(self, *args):
        self.mixed = True
        super().__init__(*args)


class Both(Mixin, ValueError):
    pass


for i in range(3):
    p = Plain(i)
    f = Fault(i, "x" * i) if i else Fault(i)
    q = Quiet()
    d = Deeper()
    b = Both("m", i)
    print(p.x, f.args, f.code, str(f), q.args, repr(q), d.args, d.code, b.args, b.mixed, str(b))
    print(Items((1, 2), i), Items("ab", "c"), Table([("k", i)]), Table({"a": 1, "b": 2}).extra)

try:
    raise Fault(404, "gone")
except Exception as e:
    print(type(e).__name__, e.args, e)


class Root:
    pass


class Leaf(Root):
    def __init__(self):
        super().__init__()
        self.ok = True


print(Leaf().ok)
Root.__init__ = lambda self: print("Root init now")
print(Leaf().ok)
