# fmt % mapping: only the values its fields name are converted, each when its field comes; a
# value's own __str__ / __repr__ runs for %s / %r, containers of such values included.
class Tag:
    def __init__(self, name):
        self.name = name

    def __str__(self):
        return "<" + self.name + ">"

    def __repr__(self):
        return "Tag(" + repr(self.name) + ")"


class Loud:
    def __str__(self):
        raise RuntimeError("never asked")


calls = []


class Counted:
    def __str__(self):
        calls.append("str")
        return "counted"


rec = {"name": "泵站", "level": 20, "tag": Tag("压力"), "tags": [Tag("a"), 1], "bad": Loud(), "c": Counted()}
print("%(name)s|%(level)d|%(tag)s|%(tag)r|%(tags)s" % rec)
print("%(name)-6s|%(level)05d|%(tag)10s|%(c)s %(c)s" % rec, calls)
print("%(level)x %(level)r %(name).1s %%" % rec)
print("%(名字)s=%(值).2f" % {"名字": "温度", "值": 25.456})
print("plain" % {"x": Loud()})
mixed = {1: "one", "1": "text", (2,): "t"}
print("%(1)s" % mixed)


class Grows:
    def __init__(self, table):
        self.table = table

    def __str__(self):
        self.table.clear()
        return "grown"


table = {"a": None, "b": "B"}
table["a"] = Grows(table)
try:
    print("%(a)s %(b)s" % table)
except KeyError as e:
    print("KeyError", e)


class Sub(str):
    pass


print("%(s)s|%(s)r|%(s)5s" % {"s": Sub("子")})
for fmt, arg in [("%(missing)s", {"x": 1}), ("%(x)s %s", {"x": 1}), ("%(x", {"x": 1}),
                 ("%(x)d", {"x": "s"})]:
    try:
        print(fmt % arg)
    except (KeyError, TypeError, ValueError) as e:
        print(type(e).__name__, e)
