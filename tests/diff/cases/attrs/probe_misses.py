# hasattr() and getattr() with a default over attributes that are there and that are not, on
# instances, classes, metaclasses, properties, builtin bases and script hooks.


class Plain:
    k = 1

    def __init__(self):
        self.a = 2


class Child(Plain):
    pass


class Prop:
    @property
    def p(self):
        return 5

    @property
    def boom(self):
        raise AttributeError("from getter")

    @property
    def bad(self):
        raise ValueError("not a miss")


class Hook:
    calls = []

    def __getattr__(self, name):
        Hook.calls.append(name)
        if name.startswith("z"):
            raise AttributeError(name)
        return "hooked " + name


class Custom(AttributeError):
    pass


class Raiser:
    def __getattr__(self, name):
        raise Custom("custom " + name)


class Meta(type):
    tag = "meta"


class WithMeta(metaclass=Meta):
    pass


class ListChild(list):
    pass


objs = [Plain(), Child(), Prop(), Hook(), Raiser(), WithMeta(), ListChild()]
classes = [Plain, Child, Prop, Hook, WithMeta, ListChild]
names = ["a", "k", "p", "boom", "x", "zeta", "tag", "__name__", "_private"]

for o in objs + classes:
    for n in names:
        try:
            h = hasattr(o, n)
        except Exception as e:
            h = type(e).__name__
        try:
            g = getattr(o, n, "DEFAULT")
            g = g if isinstance(g, (int, str)) else "object"
        except Exception as e:
            g = type(e).__name__ + ": " + str(e)
        print(type(o).__name__ if not isinstance(o, type) else o.__name__, n, h, g)
print(Hook.calls)

# The getter's ValueError is no miss: it goes through both.
for f in (lambda: hasattr(Prop(), "bad"), lambda: getattr(Prop(), "bad", 0)):
    try:
        f()
    except ValueError as e:
        print("ValueError", e)

# getattr without a default still raises the full message.
for o in (Plain(), Plain, Raiser()):
    try:
        getattr(o, "missing")
    except AttributeError as e:
        print(type(e).__name__, e)

# A miss, then the class gains the name, then loses it again.
p = Plain()
print(hasattr(p, "late"), getattr(Plain, "late", None))
Plain.late = 7
print(hasattr(p, "late"), getattr(p, "late", None), getattr(Plain, "late", None))
del Plain.late
print(hasattr(p, "late"), getattr(p, "late", None))
p.late = 8
print(hasattr(p, "late"), getattr(p, "late", None))
p.__class__ = Child
print(hasattr(p, "k"), getattr(p, "nope", "d"))
# A miss inside a try block leaves no exception behind.
try:
    print(hasattr(p, "q"), getattr(p, "q", 3))
    raise KeyError("k")
except KeyError as e:
    print("KeyError", e.__context__)
