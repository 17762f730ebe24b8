# object.__setattr__ called as a value: new and replaced attributes of plain instances, a class
# whose own __setattr__ it passes by, properties (also one added to a class later, or reached
# through a base) whose setter takes the store, and the errors of other arguments.
store = object.__setattr__


class Plain:
    pass


p = Plain()
for name, value in (("a", 1), ("b", [2]), ("a", "again"), ("c", None), ("b", 3.5)):
    store(p, name, value)
print(vars(p), p.a, p.b)


class Guarded:
    def __setattr__(self, name, value):
        print("own __setattr__", name)
        object.__setattr__(self, name, value)


g = Guarded()
store(g, "x", 1)
g.y = 2
print(vars(g))


class WithProperty:
    def __init__(self):
        self._v = 0

    @property
    def v(self):
        return self._v

    @v.setter
    def v(self, value):
        print("setter", value)
        self._v = value * 10


w = WithProperty()
store(w, "v", 4)
store(w, "other", 5)
print(w.v, vars(w))


class Later:
    pass


class LaterKid(Later):
    pass


k = LaterKid()
store(k, "size", 1)
Later.size = property(lambda self: "read", lambda self, value: print("late setter", value))
store(k, "size", 2)
print(k.size, vars(k))


class ReadOnly:
    @property
    def fixed(self):
        return 1


for args in ((ReadOnly(), "fixed", 2), (Plain(), 5, 1), (3, "real", 1)):
    try:
        store(*args)
        print("stored")
    except (AttributeError, TypeError) as e:
        print(type(e).__name__)
