# getattr, hasattr and setattr with names held in strs: an instance's own attributes, class
# attributes and methods, names found nowhere, __getattr__ answering misses, properties whose
# getter raises AttributeError, a slot, a class whose attributes change after use, and
# classes derived from builtin types.
class Plain:
    kind = "类属性"

    def method(self):
        return 1


class Fallback:
    def __getattr__(self, name):
        if name.startswith("x"):
            return "动态:" + name
        raise AttributeError(name)


class Guarded:
    @property
    def value(self):
        raise AttributeError("no value")

    @property
    def ready(self):
        return True


class Slotted:
    __slots__ = ("a",)


class Text(str):
    pass


p = Plain()
names = ["kind", "method", "missing", "own", "__class__"]
setattr(p, "own", 5)
for obj in [p, Fallback(), Guarded(), Text("t")]:
    print(type(obj).__name__, [hasattr(obj, n) for n in names + ["xyz", "value", "ready", "upper"]])
    print([getattr(obj, n, "默认") for n in ["kind", "missing", "own", "xq", "value", "ready"]])
print(getattr(p, "method")(), getattr(p, "own"), getattr(Plain, "kind"))
try:
    getattr(p, "missing")
except AttributeError as e:
    print("AttributeError", e)
try:
    getattr(p, "own", 1, 2)
except TypeError:
    print("TypeError")
for i in range(3):
    setattr(p, "n%d" % i, i * 10)
    setattr(p, "n%d" % i, getattr(p, "n%d" % i) + 1)
print(p.n0, p.n1, p.n2, sorted(k for k in vars(p)))
s = Slotted()
setattr(s, "a", 1)
print(getattr(s, "a"), hasattr(s, "b"))
g = Guarded()
try:
    setattr(g, "ready", False)
except AttributeError:
    print("AttributeError ready")
t = Text("x")
setattr(t, "tag", "标签")
print(t.tag, hasattr(t, "tag"), getattr(t, "tag", None))
print(hasattr(p, "later"), getattr(p, "later", None))
Plain.later = "后加"
print(hasattr(p, "later"), getattr(p, "later", None))
del Plain.later
print(hasattr(p, "later"), getattr(p, "later", "没了"))
Plain.__getattr__ = lambda self, name: "补:" + name
print(hasattr(p, "zzz"), getattr(p, "zzz", "默认"))


class Logged:
    def __setattr__(self, name, value):
        object.__setattr__(self, name, ("记", value))


lg = Logged()
setattr(lg, "a", 1)
setattr(lg, "a", 2)
print(lg.a, getattr(lg, "a"), hasattr(lg, "b"))
