# Method chains through super(): a four-level hierarchy of shapes whose __init__, area,
# describe and update each extend the parent's through super(), plus a diamond of mixins
# whose method resolution order the calls follow.
class Shape:
    def __init__(self, name):
        self.name = name
        self.moves = 0

    def area(self):
        return 0

    def weight(self):
        return 1

    def update(self, dx):
        self.moves += 1
        return dx


class Rect(Shape):
    def __init__(self, name, w, h):
        super().__init__(name)
        self.w = w
        self.h = h

    def area(self):
        return super().area() + self.w * self.h

    def weight(self):
        return super().weight() + 1

    def update(self, dx):
        self.w += super().update(dx)
        return dx


class Square(Rect):
    def __init__(self, name, s):
        super().__init__(name, s, s)

    def area(self):
        return super().area() + 1

    def update(self, dx):
        r = super().update(dx)
        self.h = self.w
        return r


class Tile(Square):
    def __init__(self, name, s, colour):
        super(Tile, self).__init__(name, s)
        self.colour = colour

    def area(self):
        return super(Tile, self).area() * 2

    def weight(self):
        return super().weight() + len(self.colour)


class Base:
    def tag(self):
        return "b"


class Left(Base):
    def tag(self):
        return "l" + super().tag()


class Right(Base):
    def tag(self):
        return "r" + super().tag()


class Both(Left, Right):
    def tag(self):
        return "x" + super().tag()


def run(n):
    total = 0
    shapes = []
    for i in range(n):
        k = i % 3
        if k == 0:
            s = Rect("r", i % 7 + 1, i % 5 + 1)
        elif k == 1:
            s = Square("s", i % 9 + 1)
        else:
            s = Tile("t", i % 4 + 1, "red" if i % 2 else "blue")
        shapes.append(s)
    for rep in range(20):
        for s in shapes:
            total += s.area() + s.weight()
            s.update(rep % 3 - 1)
    both = Both()
    tags = 0
    for i in range(n * 2):
        tags += len(both.tag())
    return total, tags


print(run(10000))
