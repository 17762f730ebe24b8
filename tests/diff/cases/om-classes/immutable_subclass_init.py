# The value of an immutable builtin comes from its __new__, so a subclass with an __init__
# of its own keeps it, whether that __init__ calls the base one or not.
class F(frozenset):
    def __init__(self, it):
        super().__init__()

f = F([1, 2, 2])
print(len(f), sorted(f), 2 in f, 3 in f, isinstance(f, frozenset))

class Tagged(frozenset):
    def __init__(self, it, tag="标签"):
        self.tag = tag

t = Tagged("abca")
print(len(t), sorted(t), t.tag, Tagged([1], tag="x").tag)
print(sorted(t | {"z"}), sorted(t & {"a", "q"}), t == frozenset("abc"))
print(hash(t) == hash(frozenset("abc")), t in {t}, len({t, Tagged("cba")}))

class Empty(frozenset):
    def __init__(self, *args):
        pass

print(len(Empty()), len(Empty([5])))

class T(tuple):
    def __init__(self, it):
        super().__init__()

print(len(T([1, 2])), T([1, 2]))

class S(str):
    def __init__(self, v):
        super().__init__()

print(len(S("温度")), S("温度"))

class I(int):
    def __init__(self, v):
        super().__init__()

print(I(5) + 1, I(5))

class B(bytes):
    def __init__(self, v):
        super().__init__()

print(len(B(b"xy")), B(b"xy"))

# frozenset itself, plain and made from another one.
print(len(frozenset()), sorted(frozenset(frozenset([3, 1]))), frozenset() == frozenset([]))
