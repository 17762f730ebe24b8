# Augmented assignment on instances of list, dict, set and bytearray subclasses: the base's
# in-place operator changes the object itself, which stays the subclass instance with its
# attributes (also when the subclass defines only __add__); a subclass's own in-place method
# is asked first, and operators the base has no in-place form of make new base values.


class Bag(list):
    def total(self):
        return sum(self)


class Added(list):
    def __add__(self, other):
        return "own __add__"


class Own(list):
    def __iadd__(self, other):
        self.append("own")
        return self


class Tags(set):
    pass


class Conf(dict):
    pass


class Buf(bytearray):
    pass


b = Bag([1, 2])
b.label = "bag"
alias = b
b += [3]
b += (4,)
b *= 2
print(type(b).__name__, b, b.total(), b.label, alias is b)
a = Added([1])
a += [2]
print(type(a).__name__, a, a + [3])
o = Own([1])
o += [2]
print(type(o).__name__, o)
t = Tags({1, 2})
keep = t
t |= {3}
t &= {1, 3, 4}
t -= {4}
t ^= {9}
print(type(t).__name__, sorted(t), keep is t)
c = Conf(a=1)
c |= {"b": 2}
print(type(c).__name__, c)
u = Buf(b"ab")
u += b"cd"
print(type(u).__name__, bytes(u))
s = Bag([1])
s = s + [2]
print(type(s).__name__, s)
