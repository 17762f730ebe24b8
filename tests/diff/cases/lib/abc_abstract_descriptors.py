# Abstract properties, class methods and static methods keep a class abstract until a
# subclass overrides them.
import abc


class Sensor(abc.ABC):
    @property
    @abc.abstractmethod
    def reading(self):
        ...

    @classmethod
    @abc.abstractmethod
    def kind(cls):
        ...

    @staticmethod
    @abc.abstractmethod
    def unit():
        ...


class HalfDone(Sensor):
    @property
    def reading(self):
        return 1.5


class Thermo(HalfDone):
    @classmethod
    def kind(cls):
        return cls.__name__

    @staticmethod
    def unit():
        return "℃"


for cls in (Sensor, HalfDone, Thermo):
    try:
        t = cls()
        print(cls.__name__, t.reading, t.kind(), t.unit())
    except TypeError as e:
        print("TypeError", e)
print(sorted(Sensor.__abstractmethods__), sorted(HalfDone.__abstractmethods__), sorted(Thermo.__abstractmethods__))
