# Enumerations made by calling Enum and its kinds with a name and the members, as
# configuration-driven code does.
import enum

State = enum.Enum("State", "IDLE RUN STOP")
print(list(State), State.RUN.value, State(3), State["IDLE"], repr(State))

Mode = enum.Enum("Mode", "手动, 自动,维护")
print([m.name for m in Mode], [m.value for m in Mode])

Level = enum.IntEnum("Level", {"LOW": 1, "HIGH": 10})
print(list(Level), Level.HIGH > 5, Level(10) is Level.HIGH, Level.LOW + 1)

Pairs = enum.Enum("Pairs", [("A", "a"), ("B", "b")])
print(list(Pairs), Pairs("b"))

Later = enum.Enum("Later", ["X", "Y"], start=5)
print(list(Later))

Perm = enum.Flag("Perm", "R W X")
print(list(Perm), Perm.X.value, Perm(2))

Bits = enum.Flag("Bits", "A B", start=4)
print(list(Bits))

class Color(enum.Enum):
    RED = 1

for make in [lambda: Color("More", "GREEN"), lambda: enum.Enum("Bad", 5), lambda: State(9)]:
    try:
        make()
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
