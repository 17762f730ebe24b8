# Dataclass and enum heavy plant model: ordering, defaults, frozen keys, flags, auto values.
from dataclasses import dataclass, field, asdict, replace, astuple
from enum import Enum, IntEnum, Flag, auto

class Mode(Enum):
    OFF = "off"
    AUTO = "auto"
    MANUAL = "manual"

class Severity(IntEnum):
    INFO = 1
    WARN = 2
    ALARM = 3

class Cap(Flag):
    READ = auto()
    WRITE = auto()
    TREND = auto()

@dataclass(frozen=True, order=True)
class TagKey:
    area: str
    index: int

@dataclass(order=True)
class Reading:
    sort_index: float = field(init=False, repr=False)
    key: TagKey
    value: float
    severity: Severity = Severity.INFO
    notes: list = field(default_factory=list)
    def __post_init__(self):
        self.sort_index = -self.value

@dataclass
class Unit:
    name: str
    mode: Mode = Mode.OFF
    caps: Cap = Cap.READ
    readings: dict = field(default_factory=dict)

units = [Unit("U%d" % i, list(Mode)[i % 3], Cap.READ | (Cap.WRITE if i % 2 else Cap.TREND)) for i in range(40)]
for i, u in enumerate(units):
    for k in range(25):
        key = TagKey("A%d" % (k % 4), k)
        sev = Severity(1 + (i + k) % 3)
        u.readings[key] = Reading(key, (i * 31 + k * 17) % 97 / 3.0, sev)
allr = [r for u in units for r in u.readings.values()]
allr.sort()
print(len(allr), allr[0], allr[-1].value)
print(sorted({r.key for r in allr})[:3], max(r.severity for r in allr), Severity.WARN > Severity.INFO)
by_mode = {}
for u in units:
    by_mode.setdefault(u.mode, []).append(u.name)
print({m.name: len(v) for m, v in by_mode.items()}, Mode("auto"), Mode.AUTO.value, Mode["MANUAL"])
print([c.name for c in Cap], Cap.READ in units[1].caps, units[1].caps, bool(units[0].caps & Cap.WRITE))
r = allr[5]
print(asdict(r)["key"], astuple(replace(r, value=1.0, notes=["x"]))[1:], r == replace(r))
try:
    TagKey("A", 1).area = "B"
except Exception as e:
    print(type(e).__name__)
print(Severity.ALARM.name, int(Severity.ALARM) + 1, [s for s in Severity], Mode.OFF is Mode("off"))
print(sum(1 for u in units for k in u.readings if k == TagKey("A1", 5)), hash(TagKey("A", 1)) == hash(TagKey("A", 1)))
