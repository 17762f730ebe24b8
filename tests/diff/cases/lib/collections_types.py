# collections: namedtuple fields, defaults and errors; defaultdict factories; OrderedDict order
# operations; Counter counting and arithmetic; ChainMap lookups; deque from the native module.
from collections import namedtuple, defaultdict, OrderedDict, Counter, ChainMap, deque

Point = namedtuple("Point", "x, y")
p = Point(1, y=2)
print(p, p.x, p[1], p._asdict(), p._replace(x=5), Point._make([3, 4]), Point._fields)
print(p == (1, 2), isinstance(p, tuple), len(p), hash(p) == hash((1, 2)))
x, y = p
print(x + y, repr(Point(x=[1], y="s")), sorted([Point(2, 1), Point(1, 9)]))
Job = namedtuple("Job", ["name", "prio", "tags"], defaults=[0, ()])
print(Job("a"), Job("b", 3), Job._field_defaults, Job("c", tags=("t",)))
print(namedtuple("R", "a def _c a", rename=True)._fields)
for bad in [lambda: Point(1), lambda: Point(1, 2, 3), lambda: Point(1, z=2), lambda: Point(1, x=2),
            lambda: namedtuple("Q", "a a"), lambda: namedtuple("Q", "_a"),
            lambda: namedtuple("Q", "class"), lambda: namedtuple("1Q", "a"),
            lambda: p._replace(z=1), lambda: Point._make([1])]:
    try:
        bad()
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)

d = defaultdict(list)
for word in "apple avocado banana cherry blueberry".split():
    d[word[0]].append(word)
print(d, d["z"], len(d), "q" in d)
counts = defaultdict(int)
for c in "mississippi":
    counts[c] += 1
print(sorted(counts.items()), counts.default_factory, defaultdict(None, a=1))
try:
    defaultdict(None)["k"]
except KeyError as e:
    print("KeyError", e)
try:
    defaultdict(5)
except TypeError as e:
    print("TypeError", e)
e = d.copy()
e["new"].append(1)
print("new" in d, type(e).__name__, isinstance(d, dict))

od = OrderedDict([("a", 1), ("b", 2), ("c", 3)])
od.move_to_end("a")
print(od, list(od))
od.move_to_end("c", last=False)
print(list(od.items()), od.popitem(), od.popitem(last=False), od)
print(OrderedDict(a=1, b=2) == OrderedDict(b=2, a=1), OrderedDict(a=1, b=2) == dict(b=2, a=1))
print(OrderedDict(), OrderedDict.fromkeys("xy", 0), list(reversed(OrderedDict.fromkeys("abc"))))
try:
    OrderedDict().popitem()
except KeyError as e:
    print("KeyError", e)

c = Counter("abracadabra")
print(c, c["a"], c["z"], c.most_common(2), sorted(c.elements())[:6], c.total())
c.update({"a": 2, "q": 1})
c.subtract("aab")
print(c, Counter(a=3, b=1) + Counter(a=1, b=2), Counter(a=3, b=1) - Counter(a=1, b=2))
print(Counter(a=3, b=1) | Counter(a=1, b=2), Counter(a=3, b=1) & Counter(a=1, b=2),
      +Counter(a=2, b=-1), -Counter(a=2, b=-1), Counter(), Counter(a=1) == Counter(a=1, b=0))
words = Counter()
for w in "the cat and the hat and the bat".split():
    words[w] += 1
print(words.most_common(), list(words), Counter(["x", "y", "x"]).most_common(1))
del words["the"], words["missing"]
print(words)

base = {"colour": "red", "size": 1}
user = {"size": 3}
cm = ChainMap(user, base)
print(cm["colour"], cm["size"], len(cm), sorted(cm), "colour" in cm, cm.get("x", "-"))
cm["colour"] = "blue"
print(user, base, cm.maps[0] is user, cm.new_child({"size": 9})["size"], cm.parents)
print(ChainMap({"a": 1}, {"b": 2}), dict(ChainMap({"a": 1}, {"a": 2, "b": 3}).items()))
try:
    del cm["size"]
    del cm["size"]
except KeyError as e:
    print("KeyError", e)

q = deque([1, 2, 3], maxlen=4)
q.append(4)
q.append(5)
q.appendleft(0)
print(q, q.maxlen, q.popleft(), q.pop(), list(q), q[0], len(q))
q.rotate(1)
print(q, deque("ab") == deque("ab"))
