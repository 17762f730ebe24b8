# dict.setdefault from one call site many times: keys of every plain kind (int, float, bool,
# str, None, tuples, classes), a missing default (None), a default that is a new list each
# time and only kept on a miss, a key instance whose __eq__ and __hash__ make a str or an int
# key the same key, unhashable keys, a dict subclass and a defaultdict.
from collections import defaultdict, OrderedDict


class Name:
    def __init__(self, text):
        self.text = text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return self.text == other


class Counts(dict):
    def setdefault(self, key, default=None):
        return super().setdefault(key, default if default is not None else "sub")


keys = [1, 2.5, True, "temp", None, (1, "a"), (), int, "flow", 1.0, 0, False]
d = {}
for i in range(40):
    k = keys[i % len(keys)]
    row = d.setdefault(k, [])
    row.append(i)
print(d)
e = {}
print([e.setdefault(i % 3) for i in range(5)], e)
lists = {}
firsts = [lists.setdefault("k", [i]) for i in range(3)]
print(firsts, firsts[0] is firsts[2])
named = {}
for i in range(6):
    named.setdefault("temp" if i % 2 else Name("temp"), i)
    named.setdefault(7, i)
print(len(named), sorted(named.values()))
for bad in ([1], {}, (1, [2])):
    try:
        {}.setdefault(bad, 0)
    except TypeError as err:
        print("TypeError")
c = Counts()
print(c.setdefault("a"), c.setdefault("a", 5), c)
dd = defaultdict(list)
for i in range(4):
    dd.setdefault(i % 2, []).append(i)
print(dict(dd))
od = OrderedDict()
for k in "abca":
    od.setdefault(k, len(od))
print(list(od.items()))
try:
    d.setdefault()
except TypeError as err:
    print("TypeError")
