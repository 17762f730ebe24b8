# Nested defs and lambdas made again and again in loops: every evaluation is a new function
# with its own defaults, cells, attributes and names, also when the last one is still held.


def counters(n):
    made = []
    for i in range(n):
        made.append(lambda x, i=i: x + i)
    return made


print([f(10) for f in counters(4)])


def cells(n):
    made = []
    for i in range(n):
        k = i * 2
        made.append(lambda: (i, k))
    return made


# The loop's cell is one cell: every lambda sees the last values.
print([f() for f in cells(3)])


def fresh_cells(n):
    made = []
    for i in range(n):
        def one(j=i):
            v = j * 3

            def get():
                return v

            def put(x):
                nonlocal v
                v = x

            return get, put

        made.append(one())
    return made


pairs = fresh_cells(3)
pairs[1][1](99)
print([g() for g, _ in pairs])


def identities(n):
    seen = []
    last = None
    for i in range(n):
        f = lambda: i
        seen.append(f is last)
        last = f
    return seen


print(identities(4))


def held_while_remade(n):
    keep = []
    f = None
    for i in range(n):
        g = f
        f = lambda a, b=i: (a, b)
        keep.append((g(0) if g else None, f(1)))
    return keep


print(held_while_remade(3))


def attributes():
    out = []
    for i in range(3):
        def g(a, b=i, *rest, c=i * 10, **kw):
            return (a, b, rest, c, sorted(kw))

        g.tag = i
        out.append(g)
    return out


fs = attributes()
print([(f.tag, f(0), f(1, 2, 3, c=4, z=5), f.__defaults__, f.__kwdefaults__) for f in fs])
print([f.__name__ for f in fs], len({id(f) for f in fs}))
fs[0].__defaults__ = (7,)
print(fs[0](0), fs[1](0))


def deep(n):
    def level(k):
        if k == 0:
            return lambda: n
        inner = level(k - 1)
        return lambda: inner() + k

    return level(n)()


print(deep(5))


def defaults_evaluated_each_time(n):
    out = []
    for i in range(n):
        out.append((lambda x=[]: x)())
    return [len(x) for x in out], out[0] is out[1]


print(defaults_evaluated_each_time(3))


def closure_over_default(n):
    out = []
    for i in range(n):
        base = i
        out.append(lambda x, y=i * 2: x + y + base)
    return [f(1) for f in out]


print(closure_over_default(4))


def in_comprehension(n):
    return [(lambda v: v * k)(k) for k in range(n)], [f(1) for f in [lambda x, k=k: x + k for k in range(n)]]


print(in_comprehension(4))


class Holder:
    def make(self, n):
        return [lambda: (self.name, i) for i in range(n)]

    name = "h"


print([f() for f in Holder().make(2)])
