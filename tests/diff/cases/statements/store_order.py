# Which is evaluated first in an item or attribute store: the target's object and index, or
# the value.
log = []


def f(label, x):
    log.append(label)
    return x


d = {}
f("dict", d)[f("key", "k")] = f("value", 1)
print(log, d)


class O:
    pass


o = O()
log.clear()
f("object", o).a = f("value", 2)
print(log, o.a)

xs = [0, 0, 0]
log.clear()
f("list", xs)[f("start", 0):f("stop", 2)] = f("value", [7])
print(log, xs)

# Unpacking into item targets evaluates the value first, then each target in turn.
log.clear()
f("dict", d)[f("k1", "a")], f("dict", d)[f("k2", "b")] = f("value", (1, 2))
print(log, sorted(d.items()))
