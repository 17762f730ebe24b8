# Attribute reads and method calls whose instructions see instances of two or three classes in
# turn, with a class changed between rounds (a method replaced, a class attribute deleted or
# added, an instance attribute deleted): each read must answer for the object's own class as
# it stands, whichever of the classes the instruction saw last.


class Base:
    kind = "base"

    def __init__(self, v):
        self.v = v
        self.w = v * 2

    def step(self, k):
        return self.v + k

    def label(self):
        return "B" + str(self.v)


class Left(Base):
    kind = "left"

    def step(self, k):
        return self.v * k


class Right(Base):
    def __init__(self, v):
        self.w = -v
        self.v = v  # another order of the own attributes


class Far:
    kind = "far"

    def __init__(self, v):
        self.v = v
        self.w = "w"

    def step(self, k):
        return "far" + str(k)

    def label(self):
        return "F"


def call_step(objs, k):
    return [o.step(k) for o in objs]


def call_label(objs):
    return [o.label() for o in objs]


def read_all(objs):
    out = []
    for o in objs:
        try:
            out.append((o.v, o.w, o.kind))
        except AttributeError as e:
            out.append("AttributeError: " + str(e))
    return out


def rounds(title, objs):
    print(title)
    for k in range(3):
        print(" ", call_step(objs, k), call_label(objs), read_all(objs))


two = [Left(1), Right(2), Left(3), Right(4)]
rounds("alternating", two)

# The class the sites saw first, not the one they saw last, is changed.
Left.step = lambda self, k: "new left " + str(k)
rounds("left method replaced", two)

Right.step = lambda self, k: "new right " + str(k)
rounds("right method replaced", two)

del Left.step  # Base.step answers again for Left
rounds("left method deleted", two)

del Left.kind  # Base.kind answers for Left
rounds("left class attribute deleted", two)

Base.kind = "base2"
rounds("base class attribute replaced", two)

del two[1].w  # one Right instance loses an own attribute
rounds("instance attribute deleted", two)

two[2].label = lambda: "own label"  # an instance attribute shadows the method
rounds("instance attribute shadows a method", two)

del Base.kind
rounds("base class attribute deleted", two)

Base.kind = "restored"
three = [Left(5), Right(6), Far(7), Left(8), Far(9), Right(10)]
rounds("three classes", three)

Far.label = lambda self: "F2"
Right.label = lambda self: "R"
rounds("two of three changed", three)

# A class made between rounds, its instances joining the same sites.


class Late(Right):
    kind = "late"

    def label(self):
        return "L"


rounds("new subclass", three + [Late(11), Late(12)])
