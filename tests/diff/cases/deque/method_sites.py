# append() and get() sites that meet lists and dicts and also other receivers: deques, dict and
# list subclasses, and objects with methods of those names.
from collections import deque, OrderedDict, defaultdict, Counter


class Log:
    def __init__(self):
        self.items = []

    def append(self, x):
        self.items.append(x * 10)

    def get(self, k, d=None):
        return ("got", k, d)


class L(list):
    def append(self, x):
        super().append(-x)


receivers = [[], deque(maxlen=3), deque(), L(), Log()]
for r in receivers:
    for i in range(5):
        r.append(i)
    print(type(r).__name__, list(r) if not isinstance(r, Log) else r.items)

maps = [{"a": 1}, OrderedDict(a=1), defaultdict(int, a=1), Counter(a=1), Log()]
for d in maps:
    print(type(d).__name__, d.get("a"), d.get("b"), d.get("b", 5), d.get("a", 7))

q = deque([1, 2])
for item in [3, "x", None, (4,)]:
    q.append(item)
q.appendleft(0)
print(q, q.popleft(), q.pop(), len(q))
try:
    deque().append()
except TypeError:
    print("TypeError")
try:
    deque(maxlen=1).append(1, 2)
except TypeError:
    print("TypeError")
