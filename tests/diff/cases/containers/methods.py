print((255).bit_length(), (0).bit_length(), (-8).bit_length(), (2 ** 100).bit_length())
print((1024).to_bytes(2, "big"), (1024).to_bytes(2, "little"), (-1).to_bytes(2, "big", signed=True), (0).to_bytes(0, "big"))
try:
    (128).to_bytes(1, "big", signed=True)
except OverflowError as e:
    print(e)
try:
    (-1).to_bytes(1, "big")
except OverflowError as e:
    print(e)
print((0.5).as_integer_ratio(), (-0.75).as_integer_ratio(), (3.0).as_integer_ratio(), (0.1).as_integer_ratio())
print((2.5).is_integer(), (4.0).is_integer())
a = [1, 2]
a.insert(-10, 0)
a.insert(100, 3)
a.append(4)
a.extend("ab")
print(a, a.pop(), a.pop(0), a, a.index(3), a.count(2))
a.remove(2)
a.reverse()
print(a, a.copy())
a.clear()
print(a)
empty = []
try:
    empty.pop()
except IndexError as e:
    print(e)
try:
    [1, 2].pop(-3)
except IndexError as e:
    print(e)
try:
    [1].index(3)
except ValueError as e:
    print(e)
try:
    [1].remove(3)
except ValueError as e:
    print(e)
try:
    [1].sort(1)
except TypeError as e:
    print(e)
print((1, 2, 1).count(1), (1, 2, 1).index(2))
try:
    (1, 2).index(3)
except ValueError as e:
    print(e)
d = {"a": 1}
print(d.pop("b", 0), d.get("a"), d.get("z", "none"), d.setdefault("c", []), d)
d.update([("x", 1)], y=2)
d.update({"z": 3})
print(d, d.copy(), list(d.keys()), list(d.values()), list(d.items()))
print(d.keys(), d.items())
try:
    d.pop("nope")
except KeyError as e:
    print("KeyError", e)
d.clear()
print(d)
s = {1, 2}
s.add(3)
s.discard(9)
s.remove(1)
print(s, s.union([4], (5,)), s.intersection([2, 9]), s.difference([2]), s.symmetric_difference([3, 4]))
print(s.issubset([2, 3, 4]), s.issuperset([2]), s.isdisjoint([7]))
t = {1, 2, 3}
t.intersection_update([2, 3, 4])
t.difference_update([3])
t.symmetric_difference_update([5])
t.update([6], (7,))
print(t, t.copy())
try:
    {1}.remove(2)
except KeyError as e:
    print("KeyError", e)
print(sorted({1: 0, 2: 0}.keys() & [2, 3]), sorted([2, 3] - {1: 0, 2: 0}.keys()))
print({1: 0}.keys() == {1}, {1: 0}.keys() == [1], {1: 0}.keys().isdisjoint([2]))
