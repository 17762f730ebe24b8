# abc and collections.abc: abstract methods block instantiation, registration and the
# one-method checks make virtual subclasses, and the mixin methods fill in the rest.
from abc import ABC, ABCMeta, abstractmethod
import collections
import collections.abc as cabc
from collections.abc import Mapping, MutableMapping, Sequence, MutableSequence, Set, Iterable, Sized


class Shape(ABC):
    @abstractmethod
    def area(self):
        pass

    @abstractmethod
    def name(self):
        pass

    def describe(self):
        return self.name() + " " + str(self.area())


class Half(Shape):
    def area(self):
        return 1


class Square(Half):
    def name(self):
        return "square"


for cls in (Shape, Half):
    try:
        cls()
    except TypeError as e:
        print("TypeError", e)
print(Square().describe(), sorted(Shape.__abstractmethods__), Square.__abstractmethods__)
print(isinstance(Square(), Shape), issubclass(Square, Shape), issubclass(int, Shape))


class Plugin(metaclass=ABCMeta):
    pass


class External:
    pass


Plugin.register(External)
print(isinstance(External(), Plugin), issubclass(External, Plugin), isinstance(3, Plugin))


class Sized3:
    def __len__(self):
        return 3


print(isinstance(Sized3(), Sized), isinstance(Sized3(), Iterable), isinstance([], Iterable),
      isinstance({}, Mapping), isinstance([], MutableSequence), isinstance((), MutableSequence),
      isinstance("s", Sequence), isinstance(frozenset(), Set), isinstance({}.keys(), Set),
      isinstance(iter([]), cabc.Iterator), isinstance(len, cabc.Callable),
      isinstance(5, cabc.Hashable), isinstance(3, Iterable))


class Registry(MutableMapping):
    def __init__(self):
        self._data = {}

    def __getitem__(self, key):
        return self._data[key.lower()]

    def __setitem__(self, key, value):
        self._data[key.lower()] = value

    def __delitem__(self, key):
        del self._data[key.lower()]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)


r = Registry()
r["Pump"] = 1
r.update({"Valve": 2}, Fan=3)
print(r["PUMP"], "valve" in r, r.get("x", "-"), sorted(r.keys()), sorted(r.values()),
      sorted(r.items()), r.setdefault("new", 9), r.pop("fan"), len(r), r == {"pump": 1, "valve": 2, "new": 9})


class Ring(Sequence):
    def __init__(self, *items):
        self._items = list(items)

    def __getitem__(self, i):
        return self._items[i]

    def __len__(self):
        return len(self._items)


ring = Ring(3, 1, 3, 2)
print(list(ring), 3 in ring, ring.index(2), ring.count(3), list(reversed(ring)))
try:
    ring.index(7)
except ValueError:
    print("ValueError")


class Bag(MutableSequence):
    def __init__(self):
        self._items = []

    def __getitem__(self, i):
        return self._items[i]

    def __setitem__(self, i, v):
        self._items[i] = v

    def __delitem__(self, i):
        del self._items[i]

    def __len__(self):
        return len(self._items)

    def insert(self, i, v):
        self._items.insert(i, v)


bag = Bag()
bag.append(1)
bag.extend([2, 3])
bag += [4]
bag.reverse()
print(list(bag), bag.pop(), bag.pop(0), list(bag))
bag.remove(2)
print(list(bag))


class Frozen(Set):
    def __init__(self, items):
        self._items = []
        for x in items:
            if x not in self._items:
                self._items.append(x)

    def __contains__(self, x):
        return x in self._items

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)


a = Frozen([1, 2, 3])
b = Frozen([2, 3, 4])
print(sorted(a & b), sorted(a | b), sorted(a - b), sorted(a ^ b), a <= Frozen([1, 2, 3, 5]),
      a == Frozen([3, 2, 1]), a.isdisjoint([7]))
print(collections.abc.Mapping is Mapping, cabc.MutableSet is collections.abc.MutableSet)
