# Key functions of sorted and list.sort, and the functions of map, called once per item in
# order: plain functions and lambdas, defaults, closures, builtins, bound methods, classes,
# re-entrant sorts, and errors part way through.
calls = []


def key_logged(x):
    calls.append(x)
    return -x


def key_default(x, scale=3):
    return (x * scale) % 7


def make_key(offset):
    return lambda x: abs(x - offset)


class Box:
    def __init__(self, v):
        self.v = v

    def weight(self):
        return self.v % 4

    def __repr__(self):
        return "Box(%d)" % self.v


def inner_sorting_key(x):
    return sorted([x, -x, 2 * x], key=lambda y: -y)[0]


def generator_key(x):
    return sum(i for i in range(x))


data = [5, 3, 8, 1, 9, 2, 7]
print(sorted(data, key=key_logged), calls)
print(sorted(data, key=key_default), sorted(data, key=key_default, reverse=True))
print(sorted(data, key=make_key(4)))
print(sorted(["b", "A", "c", "aa"], key=str.lower), sorted(["ccc", "a", "bb"], key=len))
boxes = [Box(v) for v in data]
print(sorted(boxes, key=Box.weight), sorted(boxes, key=lambda b: b.v))
print(sorted(data, key=inner_sorting_key), sorted(data, key=generator_key))
print(sorted([], key=key_logged), sorted([4], key=key_logged))
words = ["泵", "阀门", "电机组"]
print(sorted(words, key=len, reverse=True), list(map(len, words)))
print(list(map(key_default, data)), list(map(make_key(2), data)), list(map(str, data)))
print(list(map(lambda x, y: x * y, data, data)), list(map(Box, [1, 2])))
print(list(map(lambda x: x, [])), list(filter(lambda x: x % 2, data)))
lst = [4, 2, 3]
lst.sort(key=lambda x: -x)
print(lst)


def failing_key(x):
    calls.append(("key", x))
    if x == 8:
        raise ValueError("坏的键 %d" % x)
    return x


calls.clear()
for attempt in (lambda: sorted(data, key=failing_key), lambda: list(map(failing_key, data)),
                lambda: sorted(data, key=lambda x: 1 // (x - 1)), lambda: sorted(data, key=lambda: 0),
                lambda: sorted(data, key=lambda x, y: 0), lambda: list(map(lambda: 0, data))):
    try:
        print(attempt())
    except ValueError as e:
        print("ValueError", e)
    except (ZeroDivisionError, TypeError) as e:
        print(type(e).__name__)
print(calls)

victim = [3, 1, 2]


def meddling(x):
    victim.append(x)
    return x


try:
    victim.sort(key=meddling)
except ValueError as e:
    print("ValueError", e)
print(victim)


def deep(n):
    return n if n == 0 else sorted([n], key=lambda x: deep(x - 1))[0]


print(deep(30))
