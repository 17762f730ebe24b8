# a, b = t of a local t: tuples and lists of the right length, a target that is t itself or
# holds the last reference to what it is given, other iterables, and the wrong lengths.
class Box:
    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return "Box(%r)" % (self.v,)


def walk(t):
    n = 0
    while t is not None:
        t, v = t
        n += v
    return n


def consume(n):
    # Each pair's last reference is the local it is unpacked from and into.
    t = None
    for k in range(1, n + 1):
        t = (t, Box(k))
    total = 0
    while t is not None:
        t, b = t
        total += b.v
    return total


def shapes():
    out = []
    for t in [(1, 2), [3, 4], (Box(5), "six"), [[7], (8,)]]:
        a, b = t
        out.append((a, b))
    t = (Box(1), Box(2), Box(3))
    x, y, z = t
    t = None
    out.append((x, y, z))
    q = [Box(4)]
    (w,) = q
    q = w
    out.append(q)
    a, b, c, d = (1, 2, 3, 4)
    a, b, c, d = d, c, b, a
    out.append((a, b, c, d))
    it = iter("pq")
    p, r = it
    g = (k * k for k in range(2))
    u, v = g
    s, e = "se"
    out.append((p, r, u, v, s, e))
    return out


def wrong(t):
    try:
        a, b = t
        return (a, b)
    except (ValueError, TypeError) as exc:
        return type(exc).__name__


chain = None
for k in range(1, 2001):
    chain = (chain, k)
print(walk(chain), consume(3000))
print(shapes())
print([wrong(t) for t in [(1,), (1, 2, 3), [], [1, 2, 3, 4, 5], 7, None, (1, 2)]])
