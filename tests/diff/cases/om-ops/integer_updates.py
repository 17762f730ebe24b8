# Big integers updated in a loop (`x += y`, `x = x * y` …) beside other names, containers and
# tuples that still hold an earlier value, and results that shrink back to small integers.
def accumulate(n):
    s = 0
    i = 0
    while i < n:
        s += i * i * i * i
        i += 1
    return s


def keeps_earlier():
    s = 2 ** 70
    kept = s
    s += 1
    held = [s]
    s *= 3
    pair = (s, 1)
    s = s - 5
    t = s
    s -= 2 ** 72
    print(kept, held, pair, t, s)
    s -= s - 7  # back to a small integer
    print(s, s + 1, type(s).__name__, s == 7)
    u = -(2 ** 80)
    u *= -1
    u += -(2 ** 80) + 4
    print(u, u * 2)
    v = 2 ** 64
    v = v + v
    w = v
    v = v * v
    print(v, w)


def in_loops():
    x = 3 ** 50
    seen = []
    for k in range(5):
        seen.append(x)
        x = x * 7
        x -= k
    d = {x: "last"}
    x += 1
    print(seen, d, x)


print(accumulate(200000))
keeps_earlier()
in_loops()
