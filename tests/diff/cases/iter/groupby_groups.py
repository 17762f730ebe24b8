# itertools.groupby: groups read after the outer iterator moved on (the last one too, once
# the outer iterator is exhausted), the order in which items are read and keys compared, and
# errors raised by the key function or the comparison.
from itertools import groupby

g = None
for k, g in groupby([1, 1, 2, 2]):
    pass
print("after exhaustion", list(g))

it = groupby("aabbbc")
k1, g1 = next(it)
k2, g2 = next(it)
print(k1, list(g1), k2, next(g2), list(g2), [(k, list(g)) for k, g in it], list(groupby([])))
print([(k, len(list(g))) for k, g in groupby([3, 3, 1, 1, 1, 3], key=lambda v: v % 2)])


def reading(items, log):
    for v in items:
        log.append("read %r" % (v,))
        yield v


class Key:
    def __init__(self, v, log):
        self.v = v
        self.log = log

    def __eq__(self, other):
        self.log.append("%s==%s" % (self.v, other.v))
        return self.v == other.v

    def __repr__(self):
        return "K" + str(self.v)


log = []
outer = groupby(reading([1, 1, 2], log), key=lambda v: Key(v, log))
key, group = next(outer)
log.append("got %r" % (key,))
log.append("first %r" % (next(group),))
key, group = next(outer)
log.append("got %r, %r" % (key, list(group)))
log.append("end %r" % (list(outer),))
print(log)


def bad_key(v):
    if v == 3:
        raise ValueError("bad key %d" % v)
    return v < 3


for items in ([1, 2, 3, 4], [5, 1, 3]):
    out = []
    try:
        for k, g in groupby(items, key=bad_key):
            out.append((k, list(g)))
    except ValueError as e:
        out.append(str(e))
    print(out)
