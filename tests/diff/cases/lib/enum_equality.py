# Equality of enumeration members from one comparison site many times: members of one class,
# aliases, int and str enumerations against their values and against members of other
# enumerations of the same or another kind, plain enumerations against anything, != beside
# ==, membership in lists and tuples, dict keys and sorting.
from enum import Enum, IntEnum, IntFlag, StrEnum


class Color(Enum):
    RED = 1
    GREEN = 2
    CRIMSON = 1


class State(IntEnum):
    NEW = 0
    READY = 1
    RUNNING = 2


class Kind(IntEnum):
    BATCH = 1
    IO = 2
    LATE = 7


class Perm(IntFlag):
    R = 4
    W = 2


class Mode(StrEnum):
    FAST = "fast"
    SAFE = "safe"


class Level(StrEnum):
    FAST = "fast"


values = [State.NEW, State.READY, State.RUNNING, Kind.BATCH, Kind.IO, Kind.LATE, Color.RED, Color.GREEN,
          Color.CRIMSON, Perm.W, Perm.R, Mode.FAST, Level.FAST, 1, 2, 2.0, "fast", None]
rows = []
for a in values:
    rows.append("".join("1" if a == b else "0" for b in values) + " " +
                "".join("1" if a != b else "0" for b in values))
for row in rows:
    print(row)
count = 0
for i in range(300):
    s = (State.NEW, State.READY, State.RUNNING)[i % 3]
    if s == State.RUNNING:
        count += 1
    if s != State.READY:
        count += 10
    if s == 2:
        count += 100
print(count, State.READY in [Kind.BATCH], Color.RED in [Color.CRIMSON], Kind.IO in (0, 2))
table = {State.READY: "r", Kind.IO: "io", Color.RED: "red"}
print(table[1], table[2], table[Color.CRIMSON], table.get(State.READY), sorted([Kind.LATE, State.RUNNING, 1]))
