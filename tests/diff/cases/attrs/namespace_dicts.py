# vars() and __dict__ read as dicts: keys in the order the attributes were first set, the
# same keys after a delete and a re-add, values that follow later stores, lookups with keys
# built at run time, and the error for a value without a namespace.


class Record:
    kind = "pump"

    def __init__(self, n):
        self.name = "p%d" % n
        self.level = n * 2
        self.args = (n, n + 1)
        self.名称 = "泵" + str(n)


r = Record(3)
d = vars(r)
print(d)
print(list(d), len(d))
print(d["na" + "me"], d.get("名" + "称"), "level" in d, "kind" in d)
print("%(name)s %(level)d %(名称)s" % vars(r))
r.level = 99
del r.args
r.extra = None
r.args = "again"
print(vars(r))
print(vars(r) == vars(Record(3)), vars(Record(5)) == vars(Record(5)))
print(sorted(vars(r).items(), key=lambda kv: kv[0]))

# The dicts are dicts like any other: stores and copies do not reach the object.
e = vars(Record(1))
e["name"] = "changed"
e.update({"new": 1})
print(e, sorted(e), e.pop("level"))
print(dict(vars(Record(2)), name="override"))

# Many attributes, the same names on many objects.
class Wide:
    def __init__(self, k):
        for i in range(30):
            setattr(self, "f%02d" % i, i * k)


rows = [vars(Wide(k)) for k in range(5)]
print([sum(row.values()) for row in rows], list(rows[4])[-3:])
print(all(list(a) == list(b) for a, b in zip(rows, rows[1:])))

# Classes: vars() and __dict__ show the class's own names.
class Base:
    x = 1

    def method(self):
        return 2


class Child(Base):
    y = 3


print([k for k in vars(Child) if not k.startswith("__")])
print([k for k in Child.__dict__ if not k.startswith("__")], "x" in vars(Base), "x" in vars(Child))
print(vars(Base)["x"], Child.__dict__["y"])

# A subclass of a builtin type keeps no visible entry for its builtin value.
class Tags(list):
    pass


t = Tags([1, 2])
t.label = "a"
print(vars(t), t, len(t))

for bad in (1, "text", [1], 2.5):
    try:
        vars(bad)
    except TypeError as exc:
        print(type(bad).__name__, exc)
