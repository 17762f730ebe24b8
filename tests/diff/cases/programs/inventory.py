# An inventory of dataclass items keyed by frozen dataclasses: Enum kinds, Fraction prices, groupby, statistics, replace and asdict.
from enum import Enum, IntEnum, auto
from dataclasses import dataclass, field, asdict, replace
from typing import List, Dict, Optional
from fractions import Fraction
import statistics, operator, itertools, functools

class Kind(Enum):
    PUMP = auto()
    VALVE = auto()
    SENSOR = auto()

class Prio(IntEnum):
    LOW = 1
    MID = 2
    HIGH = 3

@dataclass
class Item:
    name: str
    kind: Kind
    qty: int = 0
    price: Fraction = Fraction(0)
    tags: List[str] = field(default_factory=list)
    parent: Optional[str] = None

    @property
    def value(self) -> Fraction:
        return self.price * self.qty

@dataclass(frozen=True)
class Key:
    site: str
    code: int

stock: Dict[Key, Item] = {}
kinds = list(Kind)
for i in range(3000):
    k = Key("站%d" % (i % 7), i)
    stock[k] = Item("item%d" % i, kinds[i % 3], qty=i % 17, price=Fraction(i % 13, 4), tags=["t%d" % (i % 5)])
by_kind = itertools.groupby(sorted(stock.values(), key=lambda it: it.kind.value), key=operator.attrgetter("kind"))
for kind, items in by_kind:
    items = list(items)
    print(kind.name, len(items), sum(it.value for it in items))
total = functools.reduce(operator.add, (it.value for it in stock.values()), Fraction(0))
print(total, float(total))
qtys = [it.qty for it in stock.values()]
print(statistics.mean(qtys), statistics.median(qtys), round(statistics.pstdev(qtys), 6))
upd = [replace(it, qty=it.qty + 1) for it in list(stock.values())[:500]]
print(asdict(upd[3]))
print(Prio.HIGH > Prio.LOW, Prio(2).name, sorted([Prio.HIGH, Prio.LOW]), Kind["VALVE"] is Kind.VALVE)
site_counts = {}
for k in stock:
    site_counts[k.site] = site_counts.get(k.site, 0) + 1
print(sorted(site_counts.items()))
print(Key("站1", 8) in stock, hash(Key("a", 1)) == hash(Key("a", 1)), Key("a", 1) == Key("a", 1))
try:
    Key("a", 1).code = 5
except Exception as e:
    print(type(e).__name__)
