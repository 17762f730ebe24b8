# keys(), values() and items() called on exact dicts (empty, after deletions, holding tuples
# and instances), on a dict subclass, on classes whose own methods have those names, and with
# arguments they refuse.
from collections import Counter, OrderedDict


class Shelf:
    def __init__(self):
        self.data = {"a": 1}

    def values(self):
        return ["own", *self.data.values()]

    def items(self):
        return "items of a shelf"


class Tally(dict):
    def keys(self):
        return ["overridden"]


d = {"x": 1, "y": (2, 3), 4: [5]}
del d["x"]
d["z"] = Shelf
print(list(d.keys()), list(d.values())[:2], list(d.items())[:2], len(d.items()))
print(list({}.keys()), list({}.values()), list({}.items()), sorted({1: 2, 3: 4}.items(), reverse=True))
for k, v in {"p": 1, "q": 2}.items():
    print(k, v)
print(sum({"a": 1, "b": 2}.values()), max({"a": 1, "b": 2}.keys()), "b" in {"a": 1, "b": 2}.keys())
print(Shelf().values(), Shelf().items())
t = Tally(a=1, b=2)
print(t.keys(), sorted(t.values()), sorted(t.items()))
c = Counter("abracadabra")
print(sorted(c.items()), sorted(c.keys()), sorted(c.values()))
o = OrderedDict([("k", 1), ("j", 2)])
print(list(o.keys()), list(o.values()), list(o.items()))
print(dict.values({"m": 9}), repr({"n": 1}.keys()))
for bad in ("keys", "values", "items"):
    try:
        getattr({}, bad)(1)
    except TypeError as e:
        print(bad, "TypeError")
