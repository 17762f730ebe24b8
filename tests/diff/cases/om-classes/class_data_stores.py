# Stores into class attributes between calls and attribute reads that the sites have seen
# before: counters and settings kept on the class, read through the class, its instances and
# subclasses; data replaced by methods, properties and back; names an instance shadows.
class Pool:
    opened = 0
    limit = 3
    label = "池"
    tags = ()

    def __init__(self, k):
        self.k = k
        Pool.opened += 1

    def close(self):
        Pool.opened -= 1

    def size(self):
        return self.limit * 10 + self.k

    def __enter__(self):
        return self

    def __exit__(self, et, ev, tb):
        self.close()
        return et is KeyError


class Child(Pool):
    pass


def probe(p):
    return (p.size(), p.limit, Pool.opened, p.opened, type(p).limit, p.label, p.tags)


out = []
for i in range(6):
    with Pool(i) as p:
        out.append(probe(p))
        if i == 2:
            Pool.limit = 4.5
        if i == 3:
            Pool.label = "池" * 2
            Pool.tags = ("a", i)
        if i == 4:
            Pool.limit = None
            try:
                p.size()
            except TypeError:
                out.append("size failed")
            Pool.limit = 2
            raise KeyError(i)
print(out, Pool.opened)

c = Child(1)
print(probe(c))
Child.limit = 7  # a subclass gets its own attribute: the base's readers must not see it
print(probe(c), Pool.limit, probe(Pool(2)))
Pool.limit = 8
print(probe(c), probe(Pool(3)))
del Child.limit
print(probe(c))

# Data replaced by a method, a method by data, data by a property, and back.
p = Pool(5)
for step in range(6):
    try:
        print(step, p.size(), p.limit)
    except TypeError as e:
        print(step, "TypeError")
    if step == 0:
        Pool.size = lambda self: -1
    elif step == 1:
        Pool.size = 99
    elif step == 2:
        Pool.size = lambda self: self.k * 2
        Pool.limit = property(lambda self: "prop")
    elif step == 3:
        Pool.limit = 1
    elif step == 4:
        p.limit = "own"
        Pool.limit = 11
print(p.limit, Pool.limit, p.size())


# A counter shared by the class and a classmethod, and settings an instance overrides.
class Registry:
    count = 0
    items = []

    @classmethod
    def add(cls, x):
        cls.count += 1
        cls.items = cls.items + [x]
        return cls.count

    def get(self):
        return (self.count, len(self.items))


r = Registry()
for x in "abc":
    print(Registry.add(x), r.get(), r.count, Registry.items)
r.count = -1
Registry.count = 100
print(r.get(), Registry().get())


# Reads and stores through the class itself: inherited values follow the base's stores until
# the subclass has its own; a metaclass's property and special names keep their own answers.
class Meta(type):
    @property
    def level(cls):
        return "meta-" + cls.__name__


class Base:
    n = 0
    big = 10 ** 30
    words = ["a"]
    level = "base"


class Sub(Base):
    pass


class WithMeta(metaclass=Meta):
    n = 1


seen = []
for i in range(4):
    Base.n += 1
    Base.big += 1
    Base.words = Base.words + [str(i)]
    WithMeta.n += 2
    seen.append((Base.n, Sub.n, Base.big - 10 ** 30, Sub.words[-1], Sub.level, WithMeta.n, WithMeta.level))
    if i == 1:
        Sub.n = 50
    if i == 2:
        Base.level = 3.5
        Sub.__doc__ = "文档"
print(seen, Sub.__doc__, Sub.__name__)
Base.n = Base.level = staticmethod(lambda: "static")
print(Base.n(), Sub.n, Sub.level(), Base().level())
