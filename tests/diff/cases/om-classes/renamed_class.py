# A class renamed after its instances exist: they, new ones, their error texts and copies
# all take the new name; a non-text name is refused.
import copy


class C:
    def __init__(self, a):
        self.a = a

    def __repr__(self):
        return type(self).__name__ + "(" + repr(self.a) + ")"


class Plain:
    pass


xs = [C(1), C(2)]
p = Plain()
print(type(xs[0]).__name__, xs, type(p).__name__)
C.__name__ = "D"
Plain.__name__ = "Renamed"
print(C.__name__, type(xs[0]).__name__, xs, C(3))
print(type(p).__name__, p.__class__.__name__, type(Plain()).__name__)
for obj in (xs[0], p):
    try:
        obj.missing
    except AttributeError as e:
        print("AttributeError:", e)
try:
    C.__name__ = 5
except TypeError as e:
    print("TypeError:", e)
print(C.__name__)

# A class may be called "object" and its instances still take attributes.
class ObjectLike:
    pass


ObjectLike.__name__ = "object"
o = ObjectLike()
o.x = 5
print(o.x, type(o).__name__, vars(o))

# An instance moved to another class is named by it.
class E:
    pass


e = E()
e.__class__ = C
print(type(e).__name__)
try:
    e.nothing
except AttributeError as err:
    print("AttributeError:", err)

c = copy.copy(xs[1])
d = copy.deepcopy(xs[1])
print(type(c).__name__, c, type(d).__name__, d, vars(xs[0]))
C.__name__ = "F"
print(c, d, [type(x).__name__ for x in (c, d, e)])
