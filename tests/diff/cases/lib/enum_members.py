# Enum, IntEnum and Flag: members, lookup by value and name, iteration, aliases, auto, errors.
from enum import Enum, IntEnum, Flag, auto, unique


class State(Enum):
    IDLE = 0
    RUN = 1
    FAULT = 2
    STOPPED = 0


print(State.RUN, repr(State.RUN), State.RUN.name, State.RUN.value)
print(list(State), len(State), State(2), State["FAULT"], State.STOPPED is State.IDLE)
print(State.RUN in State, State.RUN == State.RUN, State.RUN == 1, isinstance(State.RUN, State))
print(list(State.__members__))
print({State.RUN: "r"}[State(1)])
try:
    State(7)
except ValueError as e:
    print(e)
try:
    unique(State)
except ValueError as e:
    print("not unique")


class Level(IntEnum):
    LOW = 1
    HIGH = 3


print(Level.HIGH == 3, Level.LOW < Level.HIGH, Level(3), int(Level.LOW), sorted([Level.HIGH, Level.LOW]))


class Mode(Enum):
    A = auto()
    B = auto()


print(Mode.A.value, Mode.B.value)


class Perm(Flag):
    R = auto()
    W = auto()
    X = auto()


rw = Perm.R | Perm.W
print(Perm.X.value, rw.value, Perm.R in rw, Perm.X in rw, bool(Perm.R & Perm.X))
