# dataclasses: the generated __init__ called with keywords: any order, mixed with positional
# arguments, defaults and factories for the fields left, __post_init__, frozen and ordered
# classes, a ** spread of a dict, replace(); and the binding errors, which store nothing.
from dataclasses import dataclass, field, replace, asdict, FrozenInstanceError
from typing import List, Optional


@dataclass
class Item:
    name: str
    kind: int
    qty: int = 0
    price: float = 0.0
    tags: List[str] = field(default_factory=list)
    parent: Optional[str] = None


@dataclass(frozen=True, order=True)
class Key:
    site: str
    code: int = 7


@dataclass
class Checked:
    low: int
    high: int = 10

    def __post_init__(self):
        print("post_init", self.low, self.high)


class Recorded:
    def __setattr__(self, name, value):
        print("set", name, value)
        object.__setattr__(self, name, value)


@dataclass
class Watched(Recorded):
    a: int
    b: int = 2
    c: int = 3


def factory():
    return ["made"]


@dataclass
class Made:
    x: int
    extra: list = field(default_factory=factory)


for item in (Item("a", 1, qty=3, price=4.5, tags=["t"]), Item(kind=2, name="b"), Item("c", kind=3, parent="p"),
             Item(parent=None, tags=[], price=1.0, qty=2, kind=0, name="d"), Item(**{"name": "e", "kind": 5, "qty": 1})):
    print(item, item.tags is not Item("z", 0).tags)
print(Key(site="s"), Key(code=1, site="s") < Key("s", 2), hash(Key(site="s", code=1)) == hash(Key("s", 1)))
Checked(high=3, low=1)
Checked(low=4)
Watched(1, c=30)
Watched(c=5, a=1, b=0)
print(Made(x=1), Made(1, extra=[2]))
print(replace(Item("r", 1, qty=2), qty=9, tags=["new"]), asdict(replace(Key("k"), code=3)))
try:
    Key(site="s").code = 2
except FrozenInstanceError as e:
    print("FrozenInstanceError", e)
for call in (lambda: Item("a", 1, name="b"), lambda: Item("a", 1, colour="red"), lambda: Item(kind=1),
             lambda: Item(qty=1), lambda: Key("s", 1, site="t"), lambda: Checked(1, low=2),
             lambda: Item("a", 1, 2, 3.0, [], None, 7), lambda: Item("a", 1, **{"qty": 1, "bogus": 2})):
    try:
        print(call())
    except TypeError as e:
        print("TypeError", e)


@dataclass
class One:
    a: int


@dataclass
class Empty:
    pass


@dataclass
class Inner:
    v: int = 0


for call in (lambda: One(1, 2), lambda: Empty(1), lambda: Inner(1, 2), lambda: Inner(w=1), lambda: One()):
    try:
        print(call())
    except TypeError as e:
        print("TypeError", e)
