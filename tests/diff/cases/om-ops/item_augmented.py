# c[k] op= v of a container in a local with a constant or local index: the container and the
# index are read once, before the value, whatever the value rebinds or raises.
class Logged:
    def __init__(self, name):
        self.name = name
        self.data = {}
    def __getitem__(self, k):
        print(self.name, "get", k)
        return self.data.get(k, 0)
    def __setitem__(self, k, v):
        print(self.name, "set", k, v)
        self.data[k] = v

def value(tag, v):
    print("value", tag)
    return v

def run():
    b = [1.0, 2.0, 3.0, 4.0]
    i = 2
    b[0] += 0.5
    b[i] -= 1.25
    b[-1] *= 2.0
    b[1] /= 4.0
    b[i] **= 2
    b[3] //= 3.0
    b[0] %= 1.0
    print(b)
    d = {"k": 1.5, 2: 10}
    d["k"] += 1.0
    d[2] -= 3
    key = "k"
    d[key] *= 2.0
    print(d)
    t = [[0.0] * 3 for _ in range(2)]
    for row in t:
        row[1] += 1.5
        row[2] -= 0.25
    print(t)
    a = Logged("a")
    other = Logged("other")
    a["x"] += value(1, 5)
    a["x"] += (a := other)["y"] + 1
    print(a.name)
    j = "p"
    c = Logged("c")
    c[j] += len(j := "qq")
    print(j, c.data)
    s = [10, 20]
    k = 0
    s[k] += (k := 1)
    print(s, k)
    try:
        s[5] += 1.0
    except IndexError as e:
        print("IndexError", e)
    try:
        d["missing"] += 1.0
    except KeyError as e:
        print("KeyError", e)
    u = (1.0, 2.0)
    try:
        u[0] += 1.0
    except TypeError as e:
        print("TypeError", e)
    print(u)
    m = [1, 2]
    try:
        m[0] += value(2, "x")
    except TypeError as e:
        print("TypeError", e)
    print(m)
    a = Logged("ints")
    a[3] += 2.5
    a[3] *= 2
    w = [[1], 2**64, "s", 1.5]
    w[0] += [2]
    w[1] += 2**64
    w[1] -= 1
    w[2] += "t"
    w[3] **= 0.5
    alias = w[0]
    w[0] += w[0]
    print(w, alias is w[0])

run()
