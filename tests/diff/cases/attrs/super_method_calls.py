# Method calls through super(): positional, keyword, starred and default arguments, methods
# reached along a diamond, static and class methods and properties of the parent, a
# temporary instance, a builtin base, and errors raised inside the parent's method.
class Base:
    count = 0

    def __init__(self, x, *, scale=1):
        self.x = x * scale

    def add(self, a, b=10, *rest, **extra):
        return self.x + a + b + sum(rest) + sum(extra.values())

    @staticmethod
    def twice(v):
        return v * 2

    @classmethod
    def made(cls, x):
        return cls(x)

    @property
    def label(self):
        return "base:%d" % self.x

    def fail(self, n):
        if n > 1:
            raise ValueError("too big: %d" % n)
        return n

    def items(self):
        yield self.x
        yield self.x + 1


class Child(Base):
    def __init__(self, x, scale=1):
        super().__init__(x, scale=scale)
        Child.count += 1

    def add(self, a, b=10, *rest, **extra):
        return 1000 + super().add(a, b, *rest, **extra) + super().add(a) + super().add(a, b=a)

    @staticmethod
    def twice(v):
        return super(Child, Child).twice(v) + 1

    @classmethod
    def made(cls, x):
        made = super().made(x + 1)
        return made

    @property
    def label(self):
        return "child/" + super().label

    def fail(self, n):
        try:
            return super().fail(n)
        except ValueError as e:
            return "caught " + str(e)

    def items(self):
        return list(super().items()) + [sum(v for v in super().items())]


class Left(Base):
    def who(self, depth=0):
        return ["L%d" % depth] + super().who(depth + 1)


class Right(Base):
    def who(self, depth=0):
        return ["R%d" % depth] + super().who(depth=depth + 1)


class Top(Base):
    def who(self, depth=0):
        return ["T%d" % depth]


class Diamond(Left, Right, Top):
    def who(self, depth=0):
        return ["D"] + super().who()


class Words(list):
    def append(self, v):
        super().append(v.upper())
        return len(self)


c = Child(3, scale=2)
print(c.x, c.add(1), c.add(1, 2, 3, 4, k=5), Child.twice(4), Child.made(5).x, Child.count)
print(c.label, c.fail(1), c.fail(5), c.items())
print(Diamond(0).who(), [k.__name__ for k in Diamond.__mro__])
print(super(Child, Child(7)).add(1), super(Base, c).__init__ is not None)
w = Words()
print(w.append("a"), w.append("b"), w)
try:
    super(Child, c).add()
except TypeError:
    print("TypeError")
for i in range(3):
    print(Child(i).add(i, b=i))
