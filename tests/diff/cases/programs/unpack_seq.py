# Sequence unpacking in its forms: starred targets, nested targets, swaps, loop targets.
def rotate(seq):
    first, *rest = seq
    return [*rest, first]

def split_ends(seq):
    *init, last = seq
    head, *mid, tail = seq if len(seq) >= 2 else (seq[0], seq[0])
    return init, last, head, mid, tail

def pairs(n):
    out = []
    for i, (a, (b, c)) in enumerate([(k, (k * 2, k * 3)) for k in range(n)]):
        out.append(i + a + b + c)
    return out

def fib_swap(n):
    a, b = 0, 1
    for _ in range(n):
        a, b = b, a + b
    return a

def matrix_unpack(m):
    (a, b), (c, d) = m
    return a * d - b * c

total = 0
for r in range(2000):
    s = list(range(r % 17 + 1))
    s = rotate(s)
    init, last, head, mid, tail = split_ends(s)
    total += last + head + len(mid) + tail + sum(init)
    total += sum(pairs(r % 9))
    total += fib_swap(r % 40) % 1000
    total += matrix_unpack(((r, 2), (3, r + 1)))
    x, y, z = (r, r + 1, r + 2)
    x, y, z = z, x, y
    total += x - y + z
    k, *v = "abc"
    total += len(v)
    [p, q], r2 = (1, 2), 3
    total += p + q + r2
print(total)
for bad in ([1, 2, 3], [1]):
    try:
        a, b = bad
    except ValueError as e:
        print(str(e).split(" (")[0])
try:
    a, b, *c = [1]
except ValueError as e:
    print(e)
d = {"x": 1, "y": 2}
(k1, k2), = [tuple(d)]
print(k1, k2, [*d, *"ab"], {**d, "z": 3})
for i, (k, v) in enumerate(sorted(d.items())):
    print(i, k, v)
