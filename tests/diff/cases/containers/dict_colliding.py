# Tables whose keys collide or nearly do: ints that differ only in high bits, -1 and -2 (the
# same hash in CPython), equal numbers of different types, and instances that all hash alike;
# with deletions and re-insertions among them, and order kept throughout.
class Same:
    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return 7

    def __eq__(self, other):
        return isinstance(other, Same) and other.n == self.n

    def __repr__(self):
        return f"Same({self.n})"


d = {}
for i in range(2000):
    d[i << 40] = i
    d[-(i << 33)] = -i
print(len(d), d[1999 << 40], d[-(5 << 33)], sum(d.values()))
for i in range(0, 2000, 3):
    del d[i << 40]
for i in range(0, 2000, 6):
    d[i << 40] = i * 10
print(len(d), list(d.items())[:4], list(d.items())[-4:], (3 << 40) in d, (6 << 40) in d)

e = {-1: "a", -2: "b", 1: "c", 1.0: "d", True: "e", 2 ** 64: "f", 2.0 ** 64: "g", 0: "h", -0.0: "i"}
print(e, e[-1], e[-2], len(e))

s = {Same(i) for i in range(60)}
print(len(s), Same(59) in s, Same(60) in s)
t = {Same(i): i for i in range(40)}
for i in range(0, 40, 2):
    del t[Same(i)]
t[Same(0)] = "back"
print(len(t), list(t.items())[:3], list(t.items())[-2:], t.get(Same(3)), t.get(Same(4)))

words = {}
for i in range(5000):
    words["w" + str(i * 7919 % 5000)] = i
for i in range(0, 5000, 2):
    words.pop("w" + str(i))
print(len(words), list(words)[:5], words["w1"], "w2" in words, sorted(words)[:3])
