# len() and isinstance() inside loops, over builtin values, builtin-subclass instances and
# script classes with __len__, so every call shape meets every kind of argument.
class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class MyList(list):
    pass


class MyStr(str):
    pass


values = [[], [1, 2], (), (1,), {}, {1: 2}, set(), {3}, "", "温度", b"ab", bytearray(b"x"),
          MyList([1, 2, 3]), MyStr("abcd"), Sized(7), range(0, 10, 3)]
for v in values:
    total = 0
    for i in range(3):
        total += len(v)
    print(type(v).__name__, total)
kinds = [int, float, str, bool, list, tuple, dict, set, bytes, bytearray, object]
for v in [0, -5, 2 ** 80, 1.5, True, None, "s", [1], (1,), {}, {1}, b"", bytearray(), MyStr("x"), MyList(), Sized(1)]:
    row = []
    for k in kinds:
        row.append("1" if isinstance(v, k) else "0")
    print(repr(v) if not isinstance(v, Sized) else "Sized", "".join(row), isinstance(v, (list, str)),
          isinstance(v, Sized))
for bad in [5, None, 1.5]:
    try:
        len(bad)
    except TypeError as e:
        print("TypeError", e)
try:
    isinstance(1, 2)
except TypeError as e:
    print("TypeError", e)
