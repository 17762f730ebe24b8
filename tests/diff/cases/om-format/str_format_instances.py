# str.format of values whose text comes from their classes: __str__ for a plain field and
# !s, __repr__ for !r and inside containers, __format__ with the field's spec (also an empty
# one), by position, by number and by keyword; exceptions show their message.


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y

    def __str__(self):
        return "(%d, %d)" % (self.x, self.y)

    def __repr__(self):
        return "Point(%d, %d)" % (self.x, self.y)


class Money:
    def __init__(self, cents):
        self.cents = cents

    def __format__(self, spec):
        return format(self.cents / 100, spec or ".2f") + " EUR"

    def __str__(self):
        return "Money"


class OnlyFormat:
    def __format__(self, spec):
        return "<" + spec + ">"


p = Point(1, 2)
m = Money(123456)
print("{0} {0!r} {0!s}".format(p))
print("at {where}: {what!r}".format(where=p, what=[p, (p,)]))
print("{0} | {0:.1f} | {0:>14,.2f} | {0!s}".format(m), "{} {}".format(p, m))
print("{}{:x}{:>3}".format(OnlyFormat(), OnlyFormat(), OnlyFormat()))
print("{}: {}".format(ValueError("bad value"), KeyError("k")))
print("{} and {}".format({"k": p}, {p.x: [p]}))
rows = [Point(i, i * i) for i in range(3)]
print("\n".join("{:>2} {}".format(i, r) for i, r in enumerate(rows)))
print(format(OnlyFormat()), format(OnlyFormat(), "z"), format(m), format(p))
