# A __hash__ given to a class after it was made (or after its instances were hashed), replaced,
# deleted or set to None is the one hashing uses from then on, also for subclasses.
class K:
    def __init__(self, v):
        self.v = v
    def __eq__(self, other):
        return isinstance(other, K) and self.v == other.v

a = K(1)
try:
    hash(a)
except TypeError as e:
    print("TypeError", e)
K.__hash__ = lambda self: hash(self.v)
print(hash(a) == hash(1), hash(K(2)) == hash(2))
d = {K(1): "一"}
print(d[K(1)], K(1) in d, K(2) in d, len({K(1), K(1), K(2)}))
K.__hash__ = None
for probe in (lambda: hash(a), lambda: {a: 1}, lambda: {a}):
    try:
        probe()
    except TypeError as e:
        print("TypeError", "'K'" in str(e))

class H:
    pass
h = H()
plain = {h: 1}
H.__hash__ = lambda self: 42
print(hash(h), hash(H()), len({h, H()}))
H.__hash__ = lambda self: 7
print(hash(h))
del H.__hash__
print(hash(h) != 7, h in {h: 0})

class B:
    def __hash__(self):
        return 5
class Sub(B):
    pass
s = Sub()
print(hash(s))
B.__hash__ = lambda self: 9
print(hash(s), hash(Sub()), hash(B()))
setattr(Sub, "__hash__", lambda self: 11)
print(hash(s), hash(B()), {Sub(): "x"}.get(s))
Sub.__hash__ = None
try:
    hash(s)
except TypeError as e:
    print("TypeError", e)

def keyed(n):
    out = []
    for i in range(n):
        try:
            out.append(hash(K(i)))
        except TypeError:
            out.append(None)
    return out
print(keyed(2))
K.__hash__ = lambda self: self.v + 100
print(keyed(2))
