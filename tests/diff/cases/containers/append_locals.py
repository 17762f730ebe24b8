# x.append(v) of two local names on every kind of receiver at one site, and the references the
# list takes: items that only the list keeps after the names move on, the list appended to
# itself, comprehensions whose element is a plain loop name, and their consumers.
from collections import deque


class Plain(list):
    pass


class Loud(list):
    def append(self, x):
        super().append(("loud", x))


class Own:
    def __init__(self):
        self.seen = []
        self.append = lambda x: self.seen.append(("own", x))


def fill(target, values):
    for v in values:
        target.append(v)
    return target


values = [0, -7, 2**70, 1.5, True, None, "text", (1, "a"), [2, [3]], {"k": 1}]
for target in ([], Plain(), Loud(), deque(), Own()):
    out = fill(target, values)
    print(type(out).__name__, list(out) if not isinstance(out, Own) else out.seen)


def keep_only_in_list():
    kept = []
    for name in ("a", "b", "c"):
        item = [name * 2]
        kept.append(item)
        item = None
    name = None
    print("filled", kept)
    first = kept[0]
    kept.clear()
    print("cleared", kept, first)


keep_only_in_list()


def self_append():
    a = [1, 2]
    a.append(a)
    b = a
    b.append(b)
    print(len(a), a[2] is a, a[3] is a)
    # The receiver rebound between appends: each goes to the list the name holds then.
    acc = []
    first = acc
    for i in range(3):
        acc.append(i)
        acc = [i]
    print(first, acc)


self_append()


def unbound_receiver(flag):
    if flag:
        acc = []
    v = 1
    acc.append(v)
    return acc


print(unbound_receiver(True))
try:
    unbound_receiver(False)
except UnboundLocalError as e:
    print("UnboundLocalError")


def receiver_without_append():
    for target in (3, "s", (1,), {1}, {"a": 1}):
        v = 1
        try:
            target.append(v)
        except AttributeError as e:
            print(e)


receiver_without_append()


def comprehensions(records):
    picked = [p for _, p in records if p > 1]
    print(picked, [w for w in ("x", "", "yz") if w])
    print(sum(p for _, p in records), sum(p for p, _ in records if p), sum(x for x in [1, 2.5, True]))
    print(sum((x for x in [True, True, False]), 10), sum(x for x in []), sum(x for x in [0.5] * 10))
    print(min(p for _, p in records), max(p for _, p in records if p < 3), max((p for p in []), default="none"))
    print(sorted(p for _, p in records), sorted((k for k, _ in records), reverse=True))
    print(",".join(w for w in ("a", "b", "c")), any(p for _, p in records), all(p for _, p in records))
    print(list(p for _, p in records), sorted({p for _, p in records}), tuple(p for _, p in records))
    try:
        print("-".join(k for k, _ in records))
    except TypeError as e:
        print("TypeError", e)
    try:
        print(sum(k for k, _ in [(1, 0), ("s", 0)]))
    except TypeError as e:
        print("TypeError", e)


comprehensions([(1, 3), (0, 1), (2, 2), (5, 0)])
