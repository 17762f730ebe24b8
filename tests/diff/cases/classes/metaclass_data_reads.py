# Class attributes read through a class that has a script metaclass, from one site many times:
# enumeration members and plain constants, a metaclass method and a metaclass constant of the
# same name as the class's data (the class's own entry is what the read finds), and
# attributes stored into the class or the metaclass between reads.
from enum import Enum, IntEnum


class Kind(IntEnum):
    BATCH = 1
    IO = 2


class Color(Enum):
    RED = "r"


class Meta(type):
    def method(cls):
        return "meta method"

    def greet(cls):
        return "hello " + cls.__name__


class Plain(metaclass=Meta):
    LIMIT = 10
    method = "class data"


rows = []
for i in range(60):
    if i == 20:
        Plain.LIMIT = 11
    if i == 30:
        Meta.LIMIT = 99
        Meta.EXTRA = "meta extra"
    if i == 40:
        Plain.EXTRA = "class extra"
    rows.append((Kind.IO, Color.RED, Plain.LIMIT, Plain.method, Plain.greet(), getattr(Plain, "EXTRA", None)))
for i in (0, 19, 20, 29, 30, 39, 40, 59):
    print(i, rows[i])
total = 0
for i in range(300):
    total += Kind.IO + Kind.BATCH
print(total, Kind.IO.name, Color.RED.value, Kind.IO is Kind(2))
