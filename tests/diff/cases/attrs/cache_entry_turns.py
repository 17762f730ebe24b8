# Sites met by instances of more classes than a site remembers, in changing orders: each read,
# store and super() call must answer for the instance's own class whichever class the site saw
# last, after a class it forgot comes back, and after a class attribute changes between turns.
class Root:
    kind = "root"

    def __init__(self, n):
        self.n = n
        self.log = []

    def who(self):
        return "Root"

    def bump(self, k):
        self.n += k
        return self.n


class A(Root):
    kind = "a"

    def __init__(self, n):
        self.first = "A"
        super().__init__(n)

    def who(self):
        return "A>" + super().who()

    def bump(self, k):
        return super().bump(k) * 2


class B(Root):
    def __init__(self, n):
        super().__init__(n)
        self.extra = n * 10

    def who(self):
        return "B>" + super().who()


class C(A):
    kind = "c"

    def who(self):
        return "C>" + super().who()

    def bump(self, k):
        return super().bump(k + 1) - 1


class D(B):
    def who(self):
        return "D>" + super().who()


class E(C, D):
    def who(self):
        return "E>" + super().who()


class F(D):
    kind = "f"

    def bump(self, k):
        return -super().bump(k)


classes = [Root, A, B, C, D, E, F]


def probe(o, k):
    # One site each for an own attribute, a class attribute, a store and the super() chains.
    return (type(o).__name__, o.n, o.kind, o.bump(k), o.who(), o.n)


orders = [
    [0, 1, 2, 3, 4, 5, 6],
    [6, 5, 4, 3, 2, 1, 0],
    [1, 2, 1, 3, 1, 4, 1, 5, 1, 6],
    [5, 5, 0, 5, 6, 6, 5, 2],
    [3, 4, 5, 6, 0, 3, 4, 5, 6, 0],
]
objs = [cls(i + 1) for i, cls in enumerate(classes)]
for turn, order in enumerate(orders):
    print(turn, [probe(objs[i], turn) for i in order])

# A class attribute changed between turns: the remembered answers of every class must go.
C.kind = "c2"
Root.who = lambda self: "patched"
print([probe(objs[i], 1) for i in [3, 5, 0, 4, 3, 5]])
del C.kind
A.bump = lambda self, k: k * 100
print([probe(objs[i], 2) for i in [1, 3, 5, 6, 1, 3]])

# Instances of five classes whose own attributes lie in different orders, read at one site in
# turn.
class P:
    pass


kinds = [type("P" + str(i), (P,), {}) for i in range(5)]


def make(order, tag):
    p = kinds[int(tag) - 1]()
    for name in order:
        setattr(p, name, tag + name)
    return p


ps = [make("xyz", "1"), make("zyx", "2"), make("yxz", "3"), make("x", "4"), make("zx", "5")]
for rep in range(3):
    print([(p.x, getattr(p, "z", "-")) for p in ps[rep:] + ps[:rep]])
