# hash() and dict and set keys of instances whose class defines __hash__ and __eq__: equal
# instances are one key, a registered instance finds itself again, and what __hash__ returns
# or raises reaches the caller.
class K:
    eqs = 0

    def __init__(self, v):
        self.v = v

    def __eq__(self, o):
        K.eqs += 1
        return isinstance(o, K) and self.v % 10 == o.v % 10

    def __hash__(self):
        return self.v % 10


class Ident:
    def __init__(self, h):
        self.h = h

    def __hash__(self):
        return self.h

    def __eq__(self, o):
        return self is o


class Bad:
    def __hash__(self):
        return "x"


class Raises:
    def __hash__(self):
        raise KeyError("no hash")


class BoolHash:
    def __hash__(self):
        return True


d = {}
for i in range(30):
    d[K(i)] = i
print(len(d), sorted(d.values()), d[K(13)], K(4) in d, hash(K(7)))
same = K(5)
print([hash(same) for _ in range(3)], same in d, d[same])
print(hash(Ident(-1)), hash(Ident(-5)), hash(Ident(12345678901)), hash(BoolHash()))
for bad in (Bad(), Raises()):
    try:
        hash(bad)
    except (TypeError, KeyError) as e:
        print(type(e).__name__, e)
    try:
        {bad: 1}
    except (TypeError, KeyError) as e:
        print(type(e).__name__)
a, b = Ident(3), Ident(3)
s = {K(1), K(11), K(2), a, b, a}
print(len(s), K(21) in s, a in s, Ident(3) in s)
