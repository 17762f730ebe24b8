# Plain data read through a class at one site, again and again, while the classes change:
# values stored over it, a subclass that starts to shadow it, a deleted entry, a value that is
# no plain data, and a site that sees classes and instances in turn.
class Base:
    LIMIT = 1
    NAME = "base"


class Child(Base):
    pass


def read(cls):
    return cls.LIMIT


seen = []
for step in range(12):
    if step == 3:
        Base.LIMIT = 2
    if step == 5:
        Child.LIMIT = 30
    if step == 6:
        Child.LIMIT = 31
    if step == 7:
        del Child.LIMIT
    if step == 9:
        Base.LIMIT = staticmethod(len)
    if step == 10:
        Base.LIMIT = [4]
    if step == 11:
        setattr(Base, "LIMIT", 7)
    seen.append((read(Base), read(Child)) if step != 9 else (read(Base)("ab"), read(Child)("abc")))
print(seen)


def name_of(obj):
    return obj.NAME


b = Base()
b.NAME = "own"
print([name_of(x) for x in (Base, b, Child, Child(), Base, b)])
try:
    read(type("Empty", (), {}))
except AttributeError as e:
    print("AttributeError:", e)
