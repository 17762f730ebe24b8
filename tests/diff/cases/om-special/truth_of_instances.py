# if obj / not obj / and-or of instances: classes without __bool__ and __len__ are true, the
# methods run where a class or one of its bases has them, also when a method is added or
# removed on the class later, and builtin-subclass instances take their value's truth.
class Plain:
    pass


class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class Flag(Plain):
    def __bool__(self):
        return False


class Child(Sized):
    pass


class Items(list):
    pass


class Text(str):
    pass


def show(v):
    out = []
    if v:
        out.append("真")
    else:
        out.append("假")
    out.append(not v)
    out.append(v and 1 if (v and 1) == 1 else "v")
    out.append(v or 2 if (v or 2) == 2 else "v")
    return out


for v in [Plain(), Sized(0), Sized(3), Flag(), Child(0), Child(2), Items(), Items([1]), Text(""), Text("x")]:
    print(type(v).__name__, show(v))
p = Plain()
print(show(p))
Plain.__bool__ = lambda self: False
print(show(p), show(Flag()))
del Plain.__bool__
print(show(p))
Plain.__len__ = lambda self: 0
print(show(p))
del Plain.__len__
print(show(p), [bool(x) for x in (Plain(), Sized(1), Flag())])


class NoneBool:
    __bool__ = None


for v in [NoneBool()]:
    try:
        print(show(v))
    except TypeError as e:
        print("TypeError", e)
