# Calls of functions with *args and **kwargs, run many times from one place: the arguments
# beyond the positional parameters make the tuple (an empty one when there are none), the
# keywords no parameter names make a new dict in the order of the call, defaults fill the
# rest, keyword-only parameters after *args take keywords or their defaults; methods, bound
# methods, closures, classes and function values alike; then calls that do not fit, and
# recursion through *args down to the limit.
def rest(a, b=2, *more, k=0):
    return a, b, more, k


class K:
    def __init__(self, *parts, sep="-"):
        self.text = sep.join(str(p) for p in parts)

    def m(self, first, *others):
        return first + len(others)


def make(scale):
    def inner(*xs):
        return sum(xs) * scale
    return inner


k = K()
bm = k.m
inner = make(3)
fns = [rest]
total = 0
for i in range(200):
    a, b, more, kk = rest(i)
    total += a + b + len(more) + kk
    a, b, more, kk = rest(i, 1, 2, 3)
    total += a + b + sum(more) + kk
    total += len(rest(i, k=5)[2]) + rest(i, 1, 2, k=7)[3] + fns[0](i, 9)[1]
    total += k.m(i) + k.m(i, 1, 2) + bm(i, 1) + inner() + inner(i, i) + len(K(i, i, sep="+").text)
print(total)
print(rest(1), rest(1, 2, 3), rest(1, 2, 3, k=4), type(rest(1)[2]).__name__, rest(1, 2)[2] == ())
print(K(1, 2, 3).text, K().text == "", K(4, sep="/").text, [inner(*range(j)) for j in range(4)])


def opts(a, *args, flag=False, **kw):
    kw.setdefault("seen", 0)
    kw["seen"] += 1
    return a, args, flag, kw


class W:
    def __init__(self, **fields):
        self.fields = fields

    def get(self, key, **defaults):
        return self.fields.get(key, defaults.get("default"))


w = W(x=1, y=2)
got = []
for i in range(100):
    got.append(opts(i, flag=True)[3]["seen"] + len(opts(i, 1, z=i)[3]) + len(W(a=i).fields))
    got.append(w.get("x") + w.get("q", default=i) + (opts(i, kw=1, args=2)[3]["kw"]))
print(sum(got), opts(1, 2, 3, b=1, a2=2, flag=1), opts(a=5), W().fields, w.fields)
print(list(opts(0, z=1, y=2, x=3)[3]), opts(0, seen=5)[3])


def run(thunk):
    try:
        print(thunk())
    except TypeError as e:
        print("TypeError")


for i in range(3):
    run(lambda: rest())
    run(lambda: rest(1, a=2))
    run(lambda: rest(1, more=2))
    run(lambda: rest(1, 2, 3, j=1))
    run(lambda: k.m())
    run(lambda: K(1, bad=2))
    run(lambda: opts(1, a=2))
    run(lambda: opts())
    run(lambda: w.get())
    run(lambda: W(1))


def deep(n, *extra):
    return len(extra) if n == 0 else deep(n - 1, n, *extra[:2])


print(deep(400))
try:
    deep(100000)
except RecursionError:
    print("RecursionError")
