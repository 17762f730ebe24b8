# Tuples holding int enumeration members as dict keys and set elements, made anew at each
# use: stores that replace a value, lookups of tuples missing from the table, nested tuples,
# members whose hash cannot be their value (-1, 2**62), and enumerations whose own __hash__ or
# __eq__ must still run.
from enum import IntEnum


class Color(IntEnum):
    RED = 1
    GREEN = 2
    NEG = -1
    BIG = 2 ** 62


calls = []


class Loud(IntEnum):
    A = 1
    B = 2

    def __hash__(self):
        calls.append(("hash", self.name))
        return hash(self._value_)


class Picky(IntEnum):
    X = 1
    Y = 2

    def __eq__(self, other):
        calls.append(("eq", self.name))
        return isinstance(other, Picky) and self._value_ == other._value_

    __hash__ = IntEnum.__hash__


places = ["east", "west"]
members = list(Color)
d = {}
for i in range(400):
    k = (places[i % 2], members[i % len(members)])
    d[k] = d.get(k, 0) + 1
    d[(k, i % 3)] = d.get((k, i % 3), 0) + i
print(sorted((p, m.name, n) for (p, m), n in (kv for kv in d.items() if isinstance(kv[0][1], Color))))
print(len(d), d[("east", Color.RED)], d.get(("west", Color.GREEN)), d.get(("west", Color.RED)))
print(("west", Color.NEG) in d, d.get(("east", Color.NEG)), d.get(("east", Color.BIG)), ("west", Color.BIG) in d)
print(d[(("east", Color.RED), 0)], d.get((("east", Color.GREEN), 0)), d.get((("west", Color.BIG), 2)))
d[("east", Color.RED)] = "replaced"
del d[("east", Color.NEG)]
print(d[("east", Color.RED)], ("east", Color.NEG) in d, len(d), d.pop(("west", Color.BIG)), len(d))

seen = {}
for i in range(6):
    seen[("k", Loud.A if i % 2 else Loud.B)] = i
print(sorted((k[1].name, v) for k, v in seen.items()), len(calls) >= 6)
calls.clear()
picky = {}
for i in range(6):
    picky[("k", Picky.X)] = i
picky[("k", Picky.Y)] = "y"
print(sorted((k[1].name, v) for k, v in picky.items()), len(calls) > 0)
s = set()
for i in range(50):
    s.add((members[i % 2], places[i % 2]))
print(sorted((m.name, p) for m, p in s), (Color.RED, "east") in s, (Color.RED, "west") in s)
