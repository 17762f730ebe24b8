# + of strs whose left side is a fresh value (a call's result, an earlier +, an f-string field)
# beside values that others still hold: what is held never changes.
def label(i):
    return "泵" + str(i)


kept = []
for i in range(4):
    s = label(i)
    kept.append(s)
    t = s + "-" + str(i * 2) + "号"
    print(t, s, len(t), t[2], t[-1])
print(kept)

a = "ab"
b = a + "c"
c = b + "d"
print(a, b, c, (a + a) + (b + b), a + a + a)

x = str(12)
y = x + x
z = y + y
print(x, y, z, len(z))

cells = [str(n) for n in range(3)]
row = cells[0] + "|" + cells[1] + "|" + cells[2]
print(row, cells)


def tail(s):
    return s + "!"


w = "温度"
for k in range(3):
    w = tail(w) + str(k)
print(w, len(w), w[2], w.find("!"), w[::-1])

names = ("é", "a", "中", "b")
acc = ""
for n in names:
    acc = acc + n + n
print(acc, len(acc), acc[3], acc.upper(), acc.index("中"))

d = {"k": "v"}
v = d["k"] + "w" + "x"
print(v, d)

f = f"{1:>3}" + f"{'中':^5}" + f"{2.5:.2f}"
g = f + f
print(f, g, len(g), g.count("中"))


class T:
    def __init__(self, s):
        self.s = s


t = T("前")
u = t.s + "后"
print(t.s, u)

try:
    bad = str(1) + 2
except TypeError as e:
    print("TypeError", e)
