# Texts as dict keys and set elements: equal texts made in different ways find one entry,
# every way of looking up agrees, and a text that grows in place after being used as a key
# is looked up by its new text, not by what it was.
from collections import Counter, defaultdict

base = "温度sensor"
ways = [
    "温度" + "sensor",
    "温度sensorX"[:-1],
    "".join(["温", "度", "sen", "sor"]),
    "{}{}".format("温度", "sensor"),
    f"{'温度'}{'sensor'}",
    "%s%s" % ("温度", "sensor"),
    "温度sensor".encode("utf-8").decode("utf-8"),
    "温度SENSOR"[:2] + "SENSOR".lower(),
    str("温度sensor"),
]
d = {base: 1}
s = {base}
for w in ways:
    print(w == base, w in d, d.get(w), d[w], w in s, hash(w) == hash(base))
d2 = {}
for w in ways:
    d2[w] = d2.get(w, 0) + 1
print(d2)

# Empty, ASCII, Chinese, mixed and long keys, stored and found again by texts made anew.
keys = ["", "a", "ab" * 40, "中文", "配方_" + "甲" * 30, "line\n\ttab", "é", "😀"]
table = {k: i for i, k in enumerate(keys)}
for i, k in enumerate(keys):
    again = "".join(list(k))
    print(repr(again[:12]), table[again] == i, again in table, (again, 1) in {(k, 1): 0},
          ((again, ("x", again)), 2) in {((k, ("x", k)), 2)})

# Every way of changing a dict or set by a text key.
d = {}
for word in "甲 乙 丙 甲 乙 甲".split():
    d[word] = d.get(word, 0) + 1
print(d, d.pop("乙" + ""), d)
del d["甲"[:1]]
print(d, "丙" in d, "丁" in d)
st = set()
for word in "x y x z".split():
    st.add(word + "")
st.discard("x"[:])
print(sorted(st), "y" in st, "x" in st)

# Counter and defaultdict updates by texts made each time.
c = Counter()
for i in range(200):
    c["k" + str(i % 7)] += 1
print(sorted(c.items()))
g = defaultdict(list)
for i in range(30):
    g["组" + str(i % 3)].append(i)
print(sorted((k, len(v)) for k, v in g.items()))

# A text used as a key and then grown in place (no one else holds it) is a new key.
probe = {"abc": 1, "abcd": 2, ("abcd", 1): 3}
t = "ab" + "c"
print(t in probe, probe.get(t), (t, 1) in probe)
t += "d"
print(t in probe, probe.get(t), (t, 1) in probe)
t += "e"
print(t in probe, probe.get(t), (t, 1) in probe, hash(t) == hash("abcde"))
u = "零" * 2
print(u in {"零零": 0}, u)
u += "一"
print(u in {"零零": 0}, u in {"零零一": 0}, u)

# Texts made, used as keys and dropped over and over: reused objects never keep an old hash.
found = 0
for i in range(3000):
    k = "n" + str(i)
    if k in probe:
        found += 1
    probe[k] = i
    if i % 3:
        del probe[k]
    k2 = str(i) + "n"
    if k2 in probe:
        found += 100
print(found, len(probe), probe["n2997"], "n2998" in probe)

# Names computed at run time, read through attributes and globals.
class Box:
    pass

box = Box()
for i in range(5):
    setattr(box, "f" + str(i), i * i)
print([getattr(box, "f" + str(i)) for i in range(5)], vars(box)["f" + "3"])
computed_global = 42
print(globals()["computed_glo" + "bal"], "computed_" + "global" in globals())

# str subclasses: without __hash__ they key as their text; with it, by its result.
class Tag(str):
    pass

class Loud(str):
    def __hash__(self):
        return 5

    def __eq__(self, other):
        return str.__eq__(self.lower(), other.lower())

d = {Tag("温度"): "t"}
print(d["温" + "度"], Tag("温度") in {"温度": 1}, {"温度": 1}[Tag("温度")])
d = {Loud("Ab"): 1}
print(d.get(Loud("aB")), d[Loud("aB")], len({Loud("x"), Loud("X")}))

# hash() of a text is the same for every equal text and every call within a run.
h = hash("配方" + "A")
print(all(hash("配方A"[:3]) == h for _ in range(5)), hash("") == hash("x"[:0]),
      hash("abc") == hash("".join("abc")), hash("a") != hash("b"))

# Displays: a repeated text key keeps its first place and takes the last value.
for i in range(3):
    row = {"名": i, "k": 1, "k" + "": 2, "名"[:]: "x" * i, "": None}
    print(row, list(row), row["k"], row["名"])
