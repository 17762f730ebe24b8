# array item access: plain integer indexes, slices, conversions and the errors of each code.
from array import array

d = array("d", [0.0, 1.5, 2.5])
d[0] = 3
d[-1] = 4.25
print(d, d[0], d[-1], type(d[0]).__name__, d[1:], type(d[1:]).__name__)
d[0:2] = array("d", [7.0, 8.0])
print(d, d.__getitem__(1), d[::-1])
i = array("i", [1, 2, 3])
i[1] = -5
i[2] = 2147483647
print(i, i[1], i[-3])
b = array("B", b"\x01\x02")
b[0] = 255
print(b, b[0])
q = array("Q", [0])
q[0] = 2 ** 63
print(q)
u = array("u", "ab")
u[0] = "z"
print(u, u[0])
f = array("f", [0.5])
f[0] = 1
print(f)


def attempt(action):
    try:
        action()
    except (TypeError, ValueError, OverflowError, IndexError) as e:
        print(type(e).__name__, e)


for action in [lambda: i.__setitem__(0, 1.5), lambda: i.__setitem__(0, 2 ** 40),
               lambda: b.__setitem__(1, -1), lambda: b.__setitem__(0, 256),
               lambda: d.__setitem__(0, "x"), lambda: u.__setitem__(0, "xy"),
               lambda: d.__setitem__(slice(0, 1), [1.0]), lambda: d[5],
               lambda: d.__setitem__(-9, 1.0)]:
    attempt(action)
print(array("d", array("i", [1, 2])), d * 2, d + d, d[1:] + d[:1], array("i", i), i.__copy__())
attempt(lambda: array("i", array("u", "a")))
attempt(lambda: i.extend(d))
total = 0.0
for k in range(len(d)):
    d[k] = d[k] * 2
    total += d[k]
print(total, sum(i), list(b))
