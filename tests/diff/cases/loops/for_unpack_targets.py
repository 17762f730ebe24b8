# for a, b in items: tuples and lists of the right length unpack straight into the targets;
# other items (wrong lengths, strings, generators, instances) take the general path with its
# errors, and the targets hold their values after the loop.
rows = [(1, "a", 2.5), [2, "b", 3.5], (3, "c", None)]
for n, s, f in rows:
    print(n, s, f)
print(n, s, f)

for a, a in [(1, 2), (3, 4)]:
    print(a)

mixed = [(1, 2), "xy", [3, 4], range(5, 7), (x for x in (8, 9)), {10: 0, 11: 1}]
for p, q in mixed:
    print(p, q)

class Pair:
    def __init__(self, a, b):
        self.a, self.b = a, b
    def __iter__(self):
        return iter((self.a, self.b))

for p, q in [Pair(1, 2), (3, 4), Pair("x", "y")]:
    print(p, q)

for bad in ([(1, 2), (1, 2, 3)], [(1, 2), (1,)], [(1, 2), 5], [(1, 2), None]):
    try:
        for p, q in bad:
            print("got", p, q)
    except (TypeError, ValueError) as e:
        print(type(e).__name__, "after", p, q)

# The items stay alive after their tuple goes; rebinding a target frees its old value.
data = [([i], {"k": i}, str(i), (i, i)) for i in range(5)]
total = []
for lst, d, txt, pair in data:
    total.append((lst[0] + d["k"], txt, pair))
    lst = d = txt = pair = None
print(total)
data = None

def nested(m):
    out = 0
    for row in m:
        for x, y in row:
            out += x * y
    return out
print(nested([[(1, 2), (3, 4)], [(5, 6)], []]))

def grow():
    items = [(0, 0)]
    for i, j in items:
        if i < 5:
            items.append((i + 1, j - 1))
    return items
print(grow())

def four(items):
    acc = []
    for a, b, c, d in items:
        acc.append(d + c + b + a)
    return acc
print(four([(1, 2, 3, 4), ["a", "b", "c", "d"]]))
for a, b, c, d, e in [(1, 2, 3, 4, 5)]:
    print(e, d, c, b, a)
print(sum(p for _, _, p, _ in [(0, 0, 5, 0), (0, 0, 7, 0)]), [x + y for x, y in zip("ab", "cd")])
