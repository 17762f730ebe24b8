# a, b = b, a and its kin: a tuple or list display unpacked at once into locals. Swaps and
# rotations of numbers, texts and objects, a target named twice, targets that hold the last
# reference to what they give up, parameters, long displays, wrong lengths and targets that are
# not plain locals.
class Box:
    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return "Box(%r)" % (self.v,)


def swap(a, b):
    a, b = b, a
    return a, b


def rotate(x, y, z):
    x, y, z = y, z, x
    return [x, y, z]


def from_list(a):
    p, q = [a, a + 1]
    return p * q


def twice(a):
    a, a = a + 1, a + 2
    return a


def fib(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a


def gcd(a, b):
    while b:
        a, b = b, a % b
    return a


def last_references(n):
    # Each swap drops nothing, each shift drops the only reference to the oldest box.
    s, t = Box("s"), Box("t")
    for _ in range(5):
        s, t = t, s
    out = [s.v, t.v]
    old, new = Box(0), Box(1)
    for k in range(2, n):
        old, new = new, Box(k)
    out.append((old, new))
    return out


def texts(words):
    out = []
    for w in words:
        head, tail = w[:1], w[1:]
        out.append(tail + head)
    return out


def eight_and_nine():
    a, b, c, d, e, f, g, h = 1, "2", 3.0, None, [5], (6,), Box(7), 8
    a, b, c, d, e, f, g, h = h, g, f, e, d, c, b, a
    r1 = [a, b, c, d, e, f, g, h]
    a, b, c, d, e, f, g, h, i = range(9)
    a, b, c, d, e, f, g, h, i = i, h, g, f, e, d, c, b, a
    return r1, [a, b, c, d, e, f, g, h, i]


def wrong_lengths(x):
    out = []
    try:
        a, b = x, x + 1, x + 2
        out.append((a, b))
    except ValueError as e:
        # The machine's text also gives the count found.
        out.append(str(e).startswith("too many values to unpack (expected 2"))
    try:
        a, b, c = [x, x]
        out.append((a, b, c))
    except ValueError as e:
        out.append(str(e))
    return out


class Holder:
    def __init__(self):
        self.x = 0

    def mixed(self, v):
        a, self.x = v, v * 2
        b, c = self.x, a
        return a, b, c


def closure():
    a, b = 1, 2

    def inner():
        return a - b

    a, b = b, a
    return inner()


def gen(n):
    a, b = 0, 1
    for _ in range(n):
        yield a
        a, b = b, a + b


def long_loop(n):
    # Long enough that some of the swaps meet the machine's periodic checks.
    a, b, total = 1, 2, 0
    for i in range(n):
        a, b = b, a
        total += a * i
    return total, a, b


print(swap(1, "x"), swap(Box(1), [2]), rotate(1, 2.5, None))
print(from_list(3), twice(10), fib(90), gcd(1071, 462))
print(last_references(6))
print(texts(["abc", "中文字", "", "x"]))
print(eight_and_nine())
print(wrong_lengths(4))
h = Holder()
print(h.mixed(3), h.x)
print(closure(), list(gen(10)))
print(long_loop(30000))
g1, g2 = "module", "level"
g1, g2 = g2, g1
print(g1, g2)


def items_and_attrs(n):
    xs = list(range(n))
    for i in range(n // 2):
        xs[i], xs[n - 1 - i] = xs[n - 1 - i], xs[i]
    h = Holder()
    h.x, h.y = "x", Box("y")
    h.x, h.y = h.y, h.x
    d = {}
    d["a"], d["b"], d["c"] = 1, 2, 3
    d["a"], d["c"] = d["c"], d["a"]
    return xs, h.x, h.y, sorted(d.items())


def cells():
    a, b = [1], [2]

    def get():
        return a, b

    for _ in range(3):
        a, b = b, a
    return get()


def long_display():
    a, b, c, d, e, f, g, h, i, j = range(10)
    a, b, c, d, e, f, g, h, i, j = j, i, h, g, f, e, d, c, b, a
    return [a, b, c, d, e, f, g, h, i, j]


def mixed(n):
    # Displays of call results and of expressions over the targets themselves, a list target,
    # and a nested target beside a plain one (the values then stay on the stack for it).
    a, b = 1, 2
    out = []
    for i in range(n):
        a, b = swap(b, a)[0], max(a, b) + i
        [a, b] = b, a
        (a, b), c = (b, a), a
        a, b = a + b, a * b
        out.append((a, b, c))
    return out


print(items_and_attrs(7), cells(), long_display())
print(mixed(6))
g3 = Box(3)
for _ in range(4):
    g1, g2, g3 = g3, g1, g2
print(g1, g2, g3)
