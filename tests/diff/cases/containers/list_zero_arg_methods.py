# reverse(), copy() and clear() called on lists, on a list subclass that replaces them, on
# other receivers with methods of those names, with wrong arguments, and on a list that holds
# itself or is being iterated.


class Rev(list):
    def reverse(self):
        return "own reverse"

    def copy(self):
        return Rev(self + self)


class Box:
    def __init__(self):
        self.calls = []

    def reverse(self):
        self.calls.append("reverse")
        return len(self.calls)

    def clear(self):
        return "box clear"


a = [1, "b", (3,), [4], 5.5, None, True, 8, 9]
print(a.reverse(), a)
b = a.copy()
print(b, b == a, b is a, b[3] is a[3])
print(a.clear(), a, b)
a.reverse()
print(a, a.copy(), [].copy())
r = Rev([1, 2, 3])
print(r.reverse(), r, r.copy(), type(r.copy()).__name__)
r.clear()
print(r, list.copy(Rev([7])), type(list.copy(Rev([7]))).__name__)
box = Box()
print(box.reverse(), box.reverse(), box.clear(), box.calls)
d = {"x": 1}
d.clear()
s = {1, 2}
print(d, s.copy(), d.copy())
for bad in (lambda: [1].reverse(1), lambda: [1].copy(2), lambda: [1].clear(x=1)):
    try:
        bad()
    except TypeError as e:
        print("TypeError")
me = [1, 2]
me.append(me)
c = me.copy()
print(len(c), c[2] is me)
me.reverse()
print(me[0] is me, len(me))
me.clear()
print(me, len(c), c[2] == [])
it = [1, 2, 3, 4]
seen = []
for x in it:
    seen.append(x)
    if x == 2:
        it.reverse()
print(seen, it)
for x in it:
    it.clear()
    seen.append(x)
print(seen, it)
