# type(), str(), repr(), format(v, ""), int(), abs(), min() and max() of plain values, at the
# edges of the small integers and of the float values.
big = 2 ** 47
values = [0, -1, big - 1, -big, big, -big - 1, True, False, 1.5, -0.0, float("inf"),
          float("nan"), "", "a'b\"c\n\u00e9", [1], (2,), {3: 4}, {5}, b"x\x00", bytearray(b"y")]
for v in values:
    print(type(v).__name__, type(v) is type(v), str(v), repr(v), format(v, ""), f"{v}|{v!r}")

for text in ["12", " -7 ", "+3", "1_000", "0", "-0", "99999999999999999999", "1.5", "", "x"]:
    try:
        print(repr(text), int(text))
    except ValueError as e:
        print(repr(text), "ValueError", e)
for x in [True, False, 2.9, -2.9, 1e20, big, -big]:
    print(int(x), type(int(x)).__name__)
for bad in [float("inf"), float("nan"), None]:
    try:
        int(bad)
    except (ValueError, OverflowError, TypeError) as e:
        print(type(e).__name__)

for x in [0, 5, -5, -big, -big - 1, big - 1, True, False, -0.0, -2.5, float("-inf"), 2 ** 70 * -1]:
    r = abs(x)
    print(r, type(r).__name__)
try:
    abs("s")
except TypeError as e:
    print("TypeError", e)

nan = float("nan")
pairs = [(1, 2), (2, 1), (1, 1.0), (1.0, 1), (-0.0, 0), (0, -0.0), (nan, 1), (1, nan), (big - 1, 1e300),
         (-big, -big - 0.5), (True, 0), (0, False), (2.5, 2), ("a", "b"), (3, 3)]
for a, b in pairs:
    lo, hi = min(a, b), max(a, b)
    print(repr(lo), type(lo).__name__, repr(hi), type(hi).__name__)
try:
    min(1, "a")
except TypeError as e:
    print("TypeError")

for v, cls in [("s", str), ("s", int), (True, int), (True, bool), (1, bool), (1, float), (1.0, float),
               ([], list), ((), tuple), ({}, dict), (set(), set), (b"", bytes), (bytearray(), bytes),
               (big, int), (3, object), ("s", (int, str))]:
    print(isinstance(v, cls), end=" ")
print()


def calls(i):
    return str(i) + repr(i) + format(i, "") + f"{-i}" + str(type(i).__name__) + str(abs(-i) + int(str(i)))


print([calls(i) for i in range(-3, 4)])
