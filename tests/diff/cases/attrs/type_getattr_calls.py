# type() and getattr() of instances, classes and builtin values, read many times at one call
# site (where the run loop answers them) and after the classes change.


class Base:
    kind = "base"
    limit = 10

    def method(self):
        return "m"


class Item(Base):
    tag = None

    def __init__(self, v):
        self.v = v


class WithProp:
    def __init__(self):
        self._x = 3

    @property
    def x(self):
        return self._x * 2


class Lazy:
    def __init__(self):
        self.own = 1

    def __getattr__(self, name):
        if name.startswith("dyn"):
            return "got " + name
        raise AttributeError("no " + name)


class Guard:
    def __getattribute__(self, name):
        return "guarded " + name


class Slot:
    def __get__(self, obj, owner):
        return "slot of " + type(obj).__name__


class HasSlot:
    s = Slot()

    def __init__(self):
        self.s2 = 5


class Seq(list):
    extra = "e"


def read(o, name, *default):
    try:
        return getattr(o, name, *default)
    except AttributeError as e:
        return "AttributeError: " + str(e)
    except TypeError as e:
        return "TypeError: " + str(e)


def kinds(values):
    return [type(v).__name__ for v in values]


values = [Item(1), Base(), Item, 1, True, 1.5, "s", [1], (1,), {1: 2}, {1}, b"b",
          WithProp(), Lazy(), Seq([1]), range(3), 2 ** 70]
for _ in range(3):
    print(kinds(values))
    print(type(Item(2)) is type(Item(3)), type(Item(2)) is type(Base()), type(Item) is type)

cases = [
    (Item(7), "v"), (Item(7), "kind"), (Item(7), "limit"), (Item(7), "tag"), (Item(7), "missing"),
    (Base(), "kind"), (Item, "kind"), (Item, "v"),
    ("ab", "nope"), (WithProp(), "x"), (WithProp(), "_x"), (WithProp(), "y"), (Lazy(), "own"),
    (Lazy(), "dynamic"), (Lazy(), "other"), (Guard(), "anything"), (HasSlot(), "s"),
    (HasSlot(), "s2"), (Seq([1]), "extra"),
]
for _ in range(3):
    for o, name in cases:
        print(name, read(o, name), read(o, name, "dflt"))
    print(read(Item(7), "__class__") is Item)

# Methods read through getattr() are bound to the instance.
it = Item(4)
for _ in range(3):
    m = getattr(it, "method")
    print(m(), getattr(Item, "method")(it), getattr(it, "method", None)())

# Wrong argument types and counts keep their errors.
for args in [(Item(1), 5), (Item(1),), (Item(1), "v", 1, 2)]:
    try:
        print(getattr(*args))
    except TypeError:
        print("TypeError")

# Class attributes read after the class (or a base) changes, and an instance that gains the
# name itself.
probe = Item(9)
seen = []
for step in range(6):
    seen.append((read(probe, "kind"), read(probe, "limit", 0), read(probe, "late", "none")))
    if step == 1:
        Base.kind = "changed"
    elif step == 2:
        Item.late = "late"
    elif step == 3:
        probe.kind = "own"
    elif step == 4:
        Base.limit = property(lambda self: 99)
print(seen)
del Base.limit
print(read(probe, "limit", "gone"))

# An instance whose class is replaced.
class Other:
    kind = "other"


swap = Item(1)
out = []
for step in range(4):
    out.append((type(swap).__name__, read(swap, "kind"), read(swap, "v")))
    if step == 1:
        swap.__class__ = Other
print(out)

# Reads of a function's locals and closure-held names, on every kind of value.
def local_reads(objs, name):
    out = []
    for o in objs:
        out.append((type(o).__name__, getattr(o, name, "d"), getattr(o, "v", "d")))
    return out


def closure_read(name):
    def read_it(o):
        try:
            return getattr(o, name)
        except AttributeError:
            return "missing"
        except TypeError:
            return "TypeError"
    return read_it


mixed = [Item(1), Item("two"), Base(), WithProp(), Lazy(), Guard(), HasSlot(), Item, 3, "text",
         [1], Seq([2])]
for name in ["v", "x", "kind", "dynamo", "s", "s2", "_x"]:
    print(name, local_reads(mixed, name))
    print(name, [closure_read(name)(o) for o in mixed])
print([closure_read(5)(o) for o in mixed[:3]])
late = Item(0)
reader = closure_read("w")
print([reader(late) for _ in range(3)], end=" ")
late.w = "now"
print([reader(late) for _ in range(3)])


# Module names that replace the builtins are seen at once, and their removal too.
def both(o):
    return type(o), getattr(o, "v", "d")


results = []
for step in range(5):
    r = both(Item(5))
    results.append((r[0] if isinstance(r[0], str) else r[0].__name__, r[1]))
    if step == 1:
        type = lambda o: "T"
        getattr = lambda *a: "G"
    elif step == 3:
        del type, getattr
print(results)
