# Data classes: 10^5 instances of an order=True data class made, sorted (by the generated
# __lt__), compared, and turned into tuples and dicts with astuple and asdict.
from dataclasses import dataclass, field, astuple, asdict


@dataclass(order=True)
class Reading:
    priority: int
    sensor: str
    value: float = 0.0
    tags: list = field(default_factory=list, compare=False)


items = []
seed = 7
for i in range(100000):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    items.append(Reading(seed % 1000, "s" + str(seed % 97), (seed % 10007) / 7.0))
ordered = sorted(items)
equal = sum(1 for a, b in zip(ordered, ordered[1:]) if a == b)
rows = [astuple(r) for r in ordered[:20000]]
dicts = [asdict(r) for r in ordered[:20000]]
print(ordered[0], ordered[-1], equal, rows[100], dicts[200]["sensor"], len(rows) + len(dicts))
