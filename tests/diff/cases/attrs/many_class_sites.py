# Reads, stores, method calls and super() calls whose instructions see instances of four, five
# and six classes in turn (more than a site keeps answers for), with classes changed between
# rounds: a method replaced or deleted, a property or a __setattr__ added to one class, an
# instance attribute deleted. Every answer must be the one of the object's class as it stands.


class Shape:
    kind = "shape"

    def __init__(self, n):
        self.n = n
        self.moves = 0

    def area(self):
        return self.n

    def name(self):
        return "shape"

    def move(self, d):
        self.moves += d
        return self.moves


class Rect(Shape):
    kind = "rect"

    def area(self):
        return super().area() * 2

    def name(self):
        return "rect/" + super().name()


class Square(Rect):
    def area(self):
        return super().area() + 1

    def name(self):
        return "square/" + super().name()


class Tile(Square):
    kind = "tile"

    def area(self):
        return super().area() * 10

    def move(self, d):
        return super().move(d * 2)


class Dot(Shape):
    def name(self):
        return "dot"


class Blob:
    kind = "blob"

    def __init__(self, n):
        self.n = -n
        self.moves = 100

    def area(self):
        return "blob"

    def name(self):
        return "blob"

    def move(self, d):
        self.moves -= d
        return self.moves


def survey(objs):
    out = []
    for o in objs:
        try:
            out.append((o.kind, o.n, o.area(), o.name(), o.move(1)))
        except AttributeError as e:
            out.append("AttributeError: " + str(e))
    return out


def store_all(objs, v):
    for o in objs:
        o.n = v
    return [o.n for o in objs]


def rounds(title, objs):
    print(title)
    for k in range(3):
        print(" ", survey(objs))
    print(" ", store_all(objs, 4))


mixed = [Shape(1), Rect(2), Square(3), Tile(4), Dot(5), Blob(6), Tile(7), Square(8)]
rounds("six classes", mixed)

# The class seen first and the one seen fourth are changed; the others keep their answers.
Shape.name = lambda self: "SHAPE"
rounds("base method replaced", mixed)

Square.area = lambda self: -1
rounds("middle of a super chain replaced", mixed)

del Square.area  # Rect.area answers for Square and, through super(), for Tile
rounds("override deleted", mixed)

del Tile.kind
rounds("class attribute deleted", mixed)


def get_n(self):
    return ("prop", self._n)


def set_n(self, v):
    self._n = v * 100


# A property now answers stores and reads of n on Dot instances only; old instances keep their
# own n in their dict, which the property hides.
Dot.n = property(get_n, set_n)
rounds("property added to one class", mixed)


def logged_setattr(self, name, value):
    object.__setattr__(self, name, value + 1000)


Rect.__setattr__ = logged_setattr  # Square and Tile inherit it
rounds("__setattr__ added to a base", mixed)

del Rect.__setattr__
del mixed[1].moves  # a Rect loses an own attribute that move() reads
rounds("instance attribute deleted", mixed)


# A class made later joins the same sites.
class Late(Tile):
    def name(self):
        return "late/" + super().name()


rounds("new subclass", mixed + [Late(9), Late(10)])
