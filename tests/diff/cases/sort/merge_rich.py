# Sorts of several hundred instances, so that comparisons run through the block sort, the merges
# and their gallops: an __lt__ that raises after a number of calls, one that answers
# NotImplemented for some pairs (the reflected __gt__ decides), one replaced on the class half
# way, key functions that raise or give instances; the list holds every item once afterwards.
class Item:
    calls = 0
    fail_at = -1

    def __init__(self, v, tag):
        self.v = v
        self.tag = tag

    def __lt__(self, other):
        Item.calls += 1
        if Item.calls == Item.fail_at:
            raise ValueError("stop at " + str(Item.calls))
        return self.v < other.v

    def __repr__(self):
        return "I" + str(self.v) + self.tag


def make(n, mod):
    seed = 3
    out = []
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(Item(seed % mod, chr(97 + i % 26)))
    return out


items = make(600, 50)
ordered = sorted(items)
print(ordered[:6], ordered[-3:], all(not (b < a) for a, b in zip(ordered, ordered[1:])))
print([x.tag for x in sorted(items, reverse=True)[:10]])

for fail_at in (5, 40, 700, 3000):
    work = list(items)
    Item.calls = 0
    Item.fail_at = fail_at
    try:
        work.sort()
        print("sorted", fail_at)
    except ValueError as e:
        print("ValueError", e, len(work), sorted(id(x) for x in work) == sorted(id(x) for x in items))
    Item.calls = 0
    try:
        sorted(items, key=lambda x: x)
    except ValueError as e:
        print("key path ValueError", e)
Item.fail_at = -1


class Half(Item):
    def __lt__(self, other):
        if (self.v + other.v) % 3 == 0:
            return NotImplemented
        return self.v < other.v

    def __gt__(self, other):
        return self.v > other.v


halves = [Half(x.v, x.tag) for x in items]
print([x.v for x in sorted(halves)[:20]], [x.tag for x in sorted(halves, key=lambda h: h)[:10]])


class Flip(Item):
    seen = 0
    after = 0

    def __lt__(self, other):
        Flip.seen += 1
        if Flip.seen == 900:
            Flip.__lt__ = flipped
        return self.v < other.v


def flipped(a, b):
    Flip.after += 1
    return a.v > b.v


flips = [Flip(x.v, x.tag) for x in items]
out = sorted(flips)
print(Flip.seen, Flip.after > 100, len(out), sorted(x.v for x in out) == sorted(x.v for x in items))


def bad_key(x):
    if x.tag == "q":
        raise KeyError(x.tag)
    return x.v


work = list(items)
try:
    work.sort(key=bad_key)
except KeyError as e:
    print("KeyError", e, work[:3] == items[:3])
print([x.tag for x in sorted(items, key=lambda x: Item(-x.v, x.tag))[:12]])


work = list(items)
try:
    work.sort(key=lambda x: (work.append(x), x.v)[1])
except ValueError as e:
    print("ValueError", e, len(work))
