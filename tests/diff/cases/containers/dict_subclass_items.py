# Item reads and stores of dict subclasses in loops: keys held and missing, __missing__, and
# classes that gain or define their own __getitem__ / __setitem__.
from collections import Counter, OrderedDict, defaultdict


class Plain(dict):
    pass


class Missing(dict):
    def __missing__(self, key):
        return ("missing", key)


class Logged(dict):
    def __setitem__(self, key, value):
        dict.__setitem__(self, key, value * 2)


def run(d, keys):
    out = []
    for k in keys:
        try:
            out.append(d[k])
        except KeyError:
            out.append("KeyError")
        d[k] = len(out)
    return out


keys = ["a", 1, "a", (2, 3), -5, "a", 1, 2.5, None]
for make in [dict, Plain, Missing, Logged, OrderedDict, Counter, lambda: defaultdict(list)]:
    d = make()
    print(type(d).__name__, run(d, keys), sorted(d.items(), key=repr))

c = Counter()
for w in "the cat and the hat and the bat".split():
    c[w] += 1
print(c.most_common(2), c["dog"], "dog" in c)

p = Plain(x=1)
for i in range(50):
    p["x"] += i
    p[i % 3] = i
print(p)
Plain.__getitem__ = lambda self, k: "over"
Plain.__setitem__ = lambda self, k, v: dict.__setitem__(self, k, -v)
print(p["x"], p["zzz"])
for i in range(3):
    p[i] = i + 1
print(dict.__getitem__(p, 2), dict(p))
del Plain.__getitem__
print(p["x"])
m = Plain()
m.__getitem__ = lambda k: "instance attribute"
m["k"] = 1
print(m["k"])
