# Attribute stores and reads in base-class methods that run on instances of two subclasses in
# turn, whose own attributes lie in the same order: every store and read must answer for the
# object's own class as it stands, after a class gains a property, a __setattr__ hook, loses an
# instance attribute or an instance changes its class.


class Base:
    def __init__(self, v):
        self.a = v
        self.b = v + 1

    def bump(self, k):
        self.a = self.a + k
        self.b = k

    def add(self, k):
        self.extra = k  # a new attribute, stored for both classes at one site

    def read(self):
        return (self.a, self.b)


class P(Base):
    @property
    def other(self):  # P is built with a descriptor, so later ones are consulted
        return "other"


class Q(Base):
    pass


def rounds(title, objs):
    print(title)
    for k in range(3):
        out = []
        for o in objs:
            try:
                o.bump(k)
                out.append(o.read())
            except AttributeError as e:
                out.append("AttributeError: " + str(e))
        print(" ", out)
    print(" ", [sorted(vars(o).items()) for o in objs])
    print(" ", [list(vars(o)) for o in objs])


objs = [P(1), Q(10), P(100), Q(1000)]
rounds("alternating", objs)

for i, o in enumerate(objs):
    o.add(i)
rounds("new attribute added at one site", objs)

del objs[1].a  # one Q loses the attribute the sites read first
rounds("instance attribute deleted", objs)

objs[1].a = 5  # back, now after the others in its order
rounds("instance attribute stored again", objs)

log = []


def q_setattr(self, name, value):
    log.append((type(self).__name__, name, value))
    object.__setattr__(self, name, value * 2 if isinstance(value, int) else value)


Q.__setattr__ = q_setattr
rounds("Q gains __setattr__", objs)
print(log)
log.clear()

P.a = property(lambda self: 7000, lambda self, v: log.append(("P.a set", v)))
rounds("P gains a property over an own attribute", objs)
print(log)
log.clear()

del P.a
rounds("P's property deleted", objs)

del Q.__setattr__
rounds("Q's hook deleted", objs)

objs[0].__class__ = Q
objs[3].__class__ = P
rounds("instances change class", objs)
print([type(o).__name__ for o in objs])


class R(Base):
    b = "class b"  # shadowed by every instance's own b


objs.append(R(7))
rounds("a third class joins", objs)
print(R.b, [o.b for o in objs])

# One read site that finds the name among the own attributes of one class's instances and on
# the other class itself, while instances and classes shadow and drop the name in turn.


class S1(Base):
    tag = "S1 class tag"


class S2(Base):
    pass


def tags(objs):
    out = []
    for o in objs:
        try:
            out.append(o.tag)
        except AttributeError as e:
            out.append("AttributeError: " + str(e))
    return out


mixed = [S1(1), S2(2), S1(3), S2(4)]
for o in mixed[1::2]:
    o.tag = "own " + str(o.a)
for title, change in (
    ("class and own tags", lambda: None),
    ("an S1 instance shadows its class", lambda: setattr(mixed[0], "tag", "own S1")),
    ("the shadow deleted", lambda: delattr(mixed[0], "tag")),
    ("S1's tag replaced", lambda: setattr(S1, "tag", "S1 changed")),
    ("an S2 instance loses its tag", lambda: delattr(mixed[3], "tag")),
    ("S1's tag deleted", lambda: delattr(S1, "tag")),
    ("Base gains a tag", lambda: setattr(Base, "tag", "Base tag")),
):
    change()
    print(title, tags(mixed), tags(mixed))

# Instances of both classes in cycles, dropped and made again at the same sites.
total = 0
for n in range(200):
    p, q = P(n), Q(n)
    p.add(q)
    q.add(p)
    p.bump(1)
    q.bump(2)
    total += p.extra.a + q.extra.a
print(total)
