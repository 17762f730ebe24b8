print(sorted([3, 1, 2]), sorted([3, 1, 2], reverse=True), sorted("bca"), sorted([]), sorted([5]))
print(sorted([1, True, 0, False]), sorted([2.5, 1, -3, 0.5]), sorted([(1, 2, 0), (1, 2), (0, 9)]))
print(sorted(["b", "é", "a", "ab", "B"]), sorted({3: "c", 1: "a"}), sorted(range(5), reverse=True))
nan = float("nan")
print(sorted([nan, 1, 0]))
values = [5, 3, 8, 1]
values.sort()
print(values)
values.sort(reverse=True)
print(values)
pairs = [("b", 1), ("a", 1), ("c", 0)]
def second(t):
    return t[1]
print(sorted(pairs, key=second), sorted(pairs, key=second, reverse=True))
print(sorted(["bb", "a", "ccc", "dd"], key=len), min(["bb", "a", "cc"], key=len), max(["bb", "a", "cc"], key=len))
print(min([2, 1, 3]), max([2, 1, 3]), min("b", "a"), max("b", "a"), max([1, 3, 3.0]), max([], default=0))
try:
    sorted([1, "a"])
except TypeError as e:
    print(e)
mixed = [3, "a", 1]
try:
    mixed.sort()
except TypeError as e:
    print(e, len(mixed))
calls = []
def key(x):
    calls.append(x)
    if len(calls) == 3:
        raise ValueError("third")
    return x
items = [3, 1, 2, 0]
try:
    items.sort(key=key)
except ValueError as e:
    print(e, calls, items)
# Text keys, and keys whose first is no text.
print(sorted(["b", "A", "c"], key=str.lower), sorted([(2, "x"), (1, "y")], key=lambda p: p[1], reverse=True))
for keys in ([1, "a"], ["a", 1]):
    try:
        sorted(keys, key=lambda v: v)
    except TypeError:
        print("mixed keys TypeError")
