# Classes under ABCMeta: instantiation runs the class's own __new__ and __init__, abstract
# classes refuse it, and instance checks stay right when a registration comes after an answer.
from abc import ABC, ABCMeta, abstractmethod
from fractions import Fraction
import numbers


class Shape(ABC):
    @abstractmethod
    def area(self): ...

    @abstractmethod
    def name(self): ...


class Square(Shape):
    def __init__(self, side):
        self.side = side

    def area(self):
        return self.side * self.side

    def name(self):
        return "square"


class Made(Square):
    def __new__(cls, side, tag="m"):
        obj = super().__new__(cls)
        obj.tag = tag
        return obj

    def __init__(self, side, tag="m"):
        super().__init__(side)
        self.tag = self.tag + tag


class Plain(ABC):
    pass


for make in (lambda: Shape(), lambda: Square(3).area(), lambda: Made(2, "x").tag,
             lambda: Made(4).area(), lambda: type(Plain()).__name__, lambda: Plain(1)):
    try:
        print(repr(make()))
    except TypeError as e:
        print("TypeError:", e)


class Half(Shape):
    def area(self):
        return 0


try:
    Half()
except TypeError as e:
    print("TypeError:", e)


class Duck:
    def quack(self):
        return "quack"


class Quacks(ABC):
    @classmethod
    def __subclasshook__(cls, other):
        return True if hasattr(other, "quack") else NotImplemented


class Other:
    pass


print(isinstance(Duck(), Quacks), isinstance(Other(), Quacks), issubclass(Duck, Quacks))
print(isinstance(Other(), Plain), issubclass(Other, Plain))
Plain.register(Other)
print(isinstance(Other(), Plain), issubclass(Other, Plain))


class Sub(Other):
    pass


print(isinstance(Sub(), Plain), isinstance(3, Plain), isinstance(Square(1), Shape))
print(isinstance(Fraction(1, 3), numbers.Rational), isinstance(3, numbers.Rational),
      isinstance(2.5, numbers.Rational), isinstance(2.5, numbers.Real))
f = Fraction(3, 4)
total = Fraction(0)
for i in range(200):
    total = total + f * (i % 7) - Fraction(i, 9)
print(total, total.numerator, total.denominator, float(total) < 0)
print(Fraction("1.25") * 2, Fraction(7, -14), Fraction(5) == 5, hash(Fraction(1, 2)) == hash(0.5))


class Meta(type):
    def __call__(cls, *args, **kwargs):
        obj = super().__call__(*args, **kwargs)
        obj.via = cls.__name__
        return obj


class Tagged(metaclass=Meta):
    def __new__(cls, value):
        obj = super().__new__(cls)
        obj.value = value
        return obj

    @classmethod
    def make(cls):
        return super().__new__(cls)


t = Tagged(5)
print(t.value, t.via, type(Tagged.make()).__name__)
