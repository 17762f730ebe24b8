# Instances kept as class attributes (named constants) read through the class at one site, again
# and again, while things change: the constant's class gains __get__, the constant changes class,
# is replaced by another instance or by plain data, shadowed in a subclass and deleted.
class Level:
    def __init__(self, n):
        self.n = n

    def __repr__(self):
        return "Level(%d)" % self.n


first = Level(1)


class Levels:
    LOW = first


class More(Levels):
    pass


class Getting:
    def __get__(self, obj, owner):
        return ("got", owner.__name__)


class Setting:
    def __set__(self, obj, value):
        pass


def low(cls):
    return cls.LOW


seen = []
for step in range(14):
    if step == 2:
        Level.__get__ = lambda self, obj, owner: ("level-get", self.n)
    if step == 3:
        del Level.__get__
    if step == 5:
        first.__class__ = Getting
    if step == 6:
        first.__class__ = Setting
    if step == 7:
        first.__class__ = Level
    if step == 8:
        Levels.LOW = Level(2)
    if step == 9:
        More.LOW = Level(30)
    if step == 10:
        del More.LOW
    if step == 11:
        Levels.LOW = 5
    if step == 12:
        Levels.LOW = Level(3)
    seen.append((low(Levels), low(More)))
print(seen)
print(low(Levels) is first, type(low(More)).__name__)
del Levels.LOW
try:
    low(More)
except AttributeError as e:
    print("AttributeError:", e)
