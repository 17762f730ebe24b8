# str(), repr(), format() and f-strings of instances whose classes define their text in script
# methods: which method answers, with what arguments, and what it raises.
class Plain:
    pass


class Both:
    def __init__(self, n):
        self.n = n

    def __str__(self):
        return "Both(%d)" % self.n

    def __repr__(self):
        return "<Both %d>" % self.n


class ReprOnly:
    def __repr__(self):
        return "R!"


class Spec:
    def __format__(self, spec):
        return "[" + spec + "]"

    def __str__(self):
        return "not used by format"

    def __repr__(self):
        return "Spec()"


class Defaults:
    def __str__(self, extra="d"):
        return "S" + extra

    def __repr__(self, extra="r"):
        return "R" + extra


class Raising:
    def __str__(self):
        raise KeyError("inside __str__")


class Child(Both):
    def __repr__(self):
        return "child-" + super().__repr__()


class Deep:
    def __init__(self, inner):
        self.inner = inner

    def __str__(self):
        return "<" + str(self.inner) + "|" + f"{self.inner!r}" + ">"

    def __repr__(self):
        return "Deep"


objs = [Both(1), ReprOnly(), Spec(), Defaults(), Child(2), Deep(Deep(Both(3)))]
for o in objs:
    print(str(o), repr(o), format(o, ""), f"{o}", f"{o!s}", f"{o!r}", f"{o:}", f"<{o!s:>12}>")
print(format(Spec(), "x>5"), f"{Spec():{'ab'}}", f"{Spec()!s:.3}")
print(str(Plain())[:1], format(Plain(), "")[:1], f"{Plain()}"[:1])
for call in [str, repr, lambda o: format(o, ""), lambda o: f"{o}"]:
    try:
        call(Raising())
    except KeyError as e:
        print("KeyError", e)
print([f"{Both(i)}-{i}" for i in range(4)], "".join(str(Both(i)) for i in range(3)))


def recurse(n):
    class Nest:
        def __str__(self):
            return "n" + (recurse(n - 1) if n else "")
    return f"{Nest()}"


print(recurse(30))
