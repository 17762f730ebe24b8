# Sorts of many ints, with and without keys and in both directions: equal keys keep the order
# of their items, negative and large ints order by value.
x = 7
xs = []
for _ in range(3000):
    x = (x * 1103515245 + 12345) % 2147483648
    xs.append(x % 2001 - 1000)
big = [v * (1 << 36) + v for v in xs]
for data in (xs, big, xs[:300], [5] * 400, list(range(500, 0, -1))):
    s = sorted(data)
    assert s == sorted(data, key=lambda v: v) and sorted(data, reverse=True) == s[::-1]
    print(len(data), s[:3], s[-3:], sum(v * (i % 13) for i, v in enumerate(s)))
    by_abs = sorted(data, key=abs)
    print(by_abs[:6], by_abs[-6:])
    print(sorted(data, key=abs, reverse=True)[:6])
pairs = [(v % 5, i) for i, v in enumerate(xs)]
for reverse in (False, True):
    by = sorted(pairs, key=lambda p: p[0], reverse=reverse)
    print([p[1] for p in by[:8]], [p[1] for p in by[-8:]])
ys = list(xs)
ys.sort(key=lambda v: -v)
print(ys[:5], ys[-5:])
mixed = xs[:400] + [True, False, 2 ** 50, -(2 ** 49), 1.5]
print(sorted(mixed)[:4], sorted(mixed)[-3:], sorted(mixed, key=lambda v: -v)[:3])
