# Ordering and copying of data classes: the generated comparison methods with no, one, two and
# more compared fields (ties decided by later fields, fields compared through their own __eq__
# and __lt__, NotImplemented against other types), large sorts of instances, and astuple and
# asdict over nested values.
from dataclasses import dataclass, field, astuple, asdict


@dataclass(order=True)
class Empty:
    note: str = field(default="", compare=False)


@dataclass(order=True)
class One:
    a: int


@dataclass(order=True)
class Two:
    a: int
    b: str


@dataclass(order=True)
class Four:
    a: int
    b: str
    c: float
    d: tuple = ()
    skip: list = field(default_factory=list, compare=False)


for x, y in ((Empty("p"), Empty("q")), (One(1), One(2)), (One(2), One(2)), (Two(1, "b"), Two(1, "a")),
             (Two(0, "z"), Two(1, "a")), (Four(1, "x", 2.0, (1,)), Four(1, "x", 2.0, (2,))),
             (Four(1, "x", 2.0), Four(1, "x", 2.0, (), [9])), (Four(1, "x", 3.5), Four(1, "x", 2.5))):
    print(type(x).__name__, x < y, x <= y, x > y, x >= y, x == y)

for a, b in ((One(1), 1), (Two(1, "a"), One(1)), (Empty(), None)):
    print(a.__lt__(b), a.__ge__(b), a == b)
    try:
        print(a < b)
    except TypeError as e:
        print("TypeError", e)


class Loud:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        print("eq", self.v, other.v)
        return self.v == other.v

    def __lt__(self, other):
        print("lt", self.v, other.v)
        return self.v < other.v

    def __gt__(self, other):
        print("gt", self.v, other.v)
        return self.v > other.v

    def __repr__(self):
        return "Loud(" + str(self.v) + ")"


@dataclass(order=True)
class Probe:
    a: int
    probe: object


same = Loud(5)
print(Probe(1, same) < Probe(1, same), Probe(1, Loud(1)) < Probe(1, Loud(2)))
print(Probe(1, Loud(3)) > Probe(1, Loud(2)), Probe(0, Loud(9)) < Probe(1, Loud(0)))
print(Probe(2, Loud(4)) > Probe(2, Loud(4)), Probe(2, Loud(4)) == Probe(2, Loud(4)))


@dataclass(order=True)
class Reading:
    priority: int
    sensor: str
    value: float = 0.0
    tags: list = field(default_factory=list, compare=False)


seed = 11
items = []
for i in range(700):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    items.append(Reading(seed % 13, "s" + str(seed % 7), (seed % 101) / 4.0, [i]))
ordered = sorted(items)
print([astuple(r)[:3] for r in ordered[:5]], ordered[-1])
print(ordered == sorted(items, key=lambda r: (r.priority, r.sensor, r.value)))
backwards = sorted(items, reverse=True)
print(backwards[0], backwards[-1], [r.tags[0] for r in backwards[:8]])
copy = list(items)
copy.sort(key=lambda r: r)
print(copy == ordered, [r.tags[0] for r in copy[:8]], max(items).tags, min(items).tags)


@dataclass
class Inner:
    n: int
    label: str = "in"


class Text(str):
    pass


@dataclass
class Outer:
    inner: Inner
    many: list
    pair: tuple
    table: dict
    flag: bool = True
    nothing: object = None
    raw: bytes = b"x"
    text: str = Text("sub")


o = Outer(Inner(1), [Inner(2), 3, [Inner(4)]], (Inner(5), "s", 1.5), {"k": Inner(6), 7: (Inner(8),)})
t = astuple(o)
d = asdict(o)
print(t)
print(d)
print(type(t[7]).__name__, type(d["text"]).__name__, t[1] is o.many, d["many"][2] is o.many[2])
print(asdict(Inner(3), dict_factory=lambda pairs: sorted(pairs)))
