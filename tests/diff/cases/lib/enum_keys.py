# Int enumeration members as dict keys and set elements, many times from one site: small
# values, -1 (whose hash is -2), values too large to be their own hash, counting by member,
# and a member's hash beside its int's.
from enum import IntEnum


class Level(IntEnum):
    LOW = -1
    ZERO = 0
    HIGH = 7
    HUGE = 2 ** 62
    HUGER = 2 ** 70


members = list(Level)
counts = {}
seen = set()
for i in range(500):
    m = members[i % len(members)]
    counts[m] = counts.get(m, 0) + 1
    seen.add(m)
    counts.setdefault(m, -5)
print(sorted((m.name, n) for m, n in counts.items()), len(seen), Level.HIGH in seen)
print([hash(m) == hash(m.value) for m in members], hash(Level.LOW))
table = {Level.LOW: "low", Level.HUGE: "huge"}
print(table[Level.LOW], table[Level.HUGE], table.get(Level.HUGER), Level.ZERO in table)
