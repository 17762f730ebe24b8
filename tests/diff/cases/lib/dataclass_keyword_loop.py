# Data classes called with keywords many times from one call site, so that the construction
# made without the __init__ frame is what runs: defaults and builtin factories for the fields
# left, script factories, frozen and ordered classes, a store through a property's setter that
# raises part way (nothing else of that call stays), keywords that name a positional field
# again or no field, a class given a __post_init__ later, and a ** spread.
from dataclasses import dataclass, field


@dataclass
class Reading:
    t: int
    sensor: str
    value: float = 0.0
    ok: bool = True
    tags: list = field(default_factory=list)


@dataclass(frozen=True, order=True)
class Key:
    site: str
    code: int = 7


def made():
    made.calls += 1
    return [made.calls]


made.calls = 0


@dataclass
class Scripted:
    a: int
    log: list = field(default_factory=made)


class Guard:
    @property
    def level(self):
        return self._level

    @level.setter
    def level(self, v):
        if v < 0:
            raise ValueError("level below zero: " + str(v))
        self._level = v


@dataclass
class Tank(Guard):
    name: str
    level: int = 0
    note: str = ""


total = 0
shared = None
for i in range(300):
    r = Reading(i, "temp", ok=i % 2 == 0)
    s = Reading(sensor="flow", t=i)
    u = Reading(i, sensor="level", tags=[i], value=i / 4)
    total += r.t + s.t + len(u.tags) + (1 if r.ok else 0) + (0 if s.ok else 100)
    if shared is None:
        shared = s.tags
    elif s.tags is shared:
        total += 10000
print(total, r, s, u)
keys = sorted(Key(site="s" + str(i % 3), code=i % 5) for i in range(30))
print(keys[:4], Key(code=1, site="a") < Key(site="a"), Key(site="a") == Key("a", code=7))
print([Scripted(a=i).log for i in range(3)], Scripted(a=9, log=["given"]), made.calls)
tanks = []
for level in (1, 2, -3, 4):
    try:
        tanks.append(Tank(name="t" + str(level), level=level, note="n"))
    except ValueError as e:
        print("ValueError", e)
print(tanks)
for i in range(3):
    for call in (lambda: Reading(1, "x", t=2), lambda: Reading(1, "x", colour=3),
                 lambda: Reading(sensor="x"), lambda: Key("s", site="t"), lambda: Reading(1, "x", **{"value": 1.5})):
        try:
            print(call())
        except TypeError as e:
            print("TypeError", e)
frozen = Key(site="f")
try:
    frozen.code = 1
except AttributeError as e:
    print(type(e).__name__)
