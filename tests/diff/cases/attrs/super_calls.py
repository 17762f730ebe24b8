class Base:
    def __init__(self, x):
        self.x = x

    def who(self):
        return "Base"


class Child(Base):
    def __init__(self, x, y):
        super().__init__(x)
        self.y = y

    def who(self):
        return "Child>" + super().who()


c = Child(1, 2)
print(c.x, c.y, c.who())
print(Child.__mro__[1].__name__, Child.__name__)
