# s += t and s = s + t on a str that other names, containers, keys, callers and closures
# may also hold: every other holder keeps the text it saw, and the grown text's length,
# indexing and slicing stay right across ASCII, Chinese and long texts.


def aliases():
    a = "ab"
    a += "c"            # a is now a text no one else holds
    b = a
    a += "d"
    t = (a,)
    a += "e"
    lst = [a]
    a = a + "f"
    d = {a: 1}
    a += "g"
    s = {a}
    a += "h"
    print(a, b, t, lst, d, s, "abcdef" in d, "abcdefg" in s)
    w = "xy" * 2
    w += w              # the right operand is the target itself
    w = w + w
    print(w)


def callee(p):
    p += "!"            # the caller's text stays as it was
    return p


def closure():
    c = "c1"
    c += "c2"

    def inner():
        return c

    c += "c3"
    return inner()


def gen():
    g = "g"
    for i in range(3):
        g += str(i)
        yield g


def shapes():
    rows = []
    for start, extra in [("abc", "d"), ("abc", "温度"), ("温", "x"), ("温", "度"), ("", "é")]:
        s = start + ""
        s += ""
        s += start      # a fresh text, then grown in place
        n0 = len(s)
        s += extra
        rows.append((s, n0, len(s), s[-1], s[1:3], s.isascii(), s.find(extra), s.upper()))
    # long texts: their character counts and positions are learnt, then the text grows
    for extra_char in ["a", "温", "é"]:
        s = "k" * 70
        s += extra_char
        for i in range(200):
            len(s)
            s[len(s) - 1]
            s += extra_char if i % 3 else "z"
        rows.append((len(s), s[70], s[-1], s[100:104], s.count(extra_char), s.rfind("z")))
    for r in rows:
        print(r)


def builds():
    out = []
    for n in [0, 1, 15, 16, 17, 1000]:
        s = ""
        for i in range(n):
            s += "0123456789"[i % 10]
        out.append((len(s), s[-3:], hash(s) == hash("".join("0123456789"[i % 10] for i in range(n)))))
    print(out)
    parts = []
    s = "p"
    for i in range(5):
        parts.append(s)
        s += str(i)
    print(parts, s)
    counts = {}
    for word in ["ab", "ab", "cd"]:
        k = ""
        for ch in word:
            k += ch
        counts[k] = counts.get(k, 0) + 1
    print(counts)


class Sub(str):
    pass


def subclass():
    x = Sub("sub")
    x += "!"            # str's + gives a plain str
    y = "plain"
    y += Sub("s")
    print(type(x).__name__, x, type(y).__name__, y)
    try:
        z = "z"
        z += "z"
        z += 1
    except TypeError as e:
        print(e, z)


def constants(x="dflt"):
    a = "ab"            # the code's own constant, which the next call loads again
    a += "c"
    x += "!"            # the default, shared by every call
    k = KONST
    k += "?"
    chars = []
    for c in "ab":      # one-character texts the machine may share
        c += "z"
        chars.append(c)
    one = "q"[0]
    one += "1"
    return a, x, k, chars, one, "q"[0], "a", "b"


KONST = "konst"
aliases()
print(constants(), constants(), KONST)
s0 = "caller"
s0 += "!"
print(callee(s0), s0)
print(closure())
print(list(gen()))
shapes()
builds()
subclass()
m = "mod"
for i in range(3):
    m += str(i)
print(m)
# module names: another global, a container, a function's read and globals() keep their texts
held = m
m += "+"
box = [m]
m = m + "-"


def read_m():
    return m


seen = read_m()
m += "温"
g = globals()["m"]
m += "*"
print(m, held, box, seen, g, len(m), m[-2], read_m())
