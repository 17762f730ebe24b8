# Data class instances made by a call: positional, keyword and default values in every mix,
# fields whose store a property or __setattr__ takes, a factory default, a frozen class and a
# subclass adding fields; what each instance holds and in what order.
from dataclasses import dataclass, field, FrozenInstanceError


@dataclass
class Reading:
    t: int
    sensor: str
    value: float = 0.5
    ok: bool = True


@dataclass
class Tagged(Reading):
    tags: list = field(default_factory=list)
    note: str = ""


log = []


@dataclass
class Watched:
    a: int
    b: int = 2

    def __setattr__(self, name, value):
        log.append((name, value))
        object.__setattr__(self, name, value)


@dataclass
class Guarded:
    level: int
    name: str = "g"

    @property
    def level(self):
        return self._level

    @level.setter
    def level(self, v):
        log.append(("level", v))
        self._level = max(0, v)


@dataclass(frozen=True)
class Point:
    x: int
    y: int = 0


rows = [Reading(1, "temp"), Reading(2, "flow", 3.25), Reading(3, "lvl", ok=False),
        Reading(t=4, sensor="p", value=-1.0, ok=True), Reading(5, value=9.0, sensor="k")]
for r in rows:
    print(r, vars(r), list(vars(r)))
t1, t2 = Tagged(1, "a"), Tagged(2, "b", 1.0, False, ["x"], note="n")
t1.tags.append("only t1")
print(t1, t2, t1.tags is t2.tags, list(vars(t2)))
w = Watched(1)
print(w, log)
log.clear()
g = Guarded(-5)
print(g.level, g.name, sorted(vars(g)), log)
p = Point(3)
try:
    p.x = 4
except FrozenInstanceError as e:
    print("frozen", type(e).__name__)
print(p, hash(p) == hash(Point(3, 0)), p == Point(3))
for bad in ((), (1, "a", 1.0, True, "extra")):
    try:
        Reading(*bad)
    except TypeError as e:
        print("TypeError", e)
try:
    Reading(1, "a", t=2)
except TypeError as e:
    print("TypeError", e)
try:
    Reading(1, "a", colour=2)
except TypeError as e:
    print("TypeError", e)
