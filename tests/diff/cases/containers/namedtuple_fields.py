# Field reads of namedtuples: each field is the tuple's own item, also for subclasses that
# define __getitem__ or add attributes and properties, for defaults and renamed fields, and
# through getattr and hasattr; what a subclass puts in a field's place wins.
import collections

P = collections.namedtuple("P", "x y carry")
p = P(1, 2.5, True)
print(p.x, p.y, p.carry, p[0], p[-1], getattr(p, "y"), hasattr(p, "carry"))
total = 0
for i in range(200):
    q = P(i, -i, i % 2 == 0)
    total += q.x * 3 + q.y + (1 if q.carry else 0)
print(total)

class Q(P):
    __slots__ = ()
    def __getitem__(self, i):
        return "item"
    @property
    def y(self):
        return "own y"

q = Q(5, 6, False)
print(q.x, q.y, q.carry, q[0], tuple(q), q._asdict(), q)

class R(P):
    def swap(self):
        return R(self.y, self.x, not self.carry)
r = R(1, 2, False).swap()
print(r.x, r.y, r.carry, type(r).__name__, r)
r.note = "extra"
print(r.note, r.x)

D = collections.namedtuple("D", ["a", "b", "c"], defaults=[10, 20])
d = D(1)
print(d.a, d.b, d.c, D(1, 2, 3).c)
Renamed = collections.namedtuple("Renamed", ["ok", "def", "ok"], rename=True)
n = Renamed(1, 2, 3)
print(n.ok, n._1, n._2, n._fields)

# Fields with large and nested values, whose items stay alive after the tuple goes.
big = P([1, 2], {"k": (3, 4)}, 10 ** 40)
items = big.x, big.y, big.carry
del big
print(items)
print([P(i, i, i).y for i in range(5)], max(P(i, -i, 0) for i in range(5)).y)

# An instance holding fewer items than the class has fields (made through tuple.__new__):
# the fields it holds read, the others fail as the item read does, on each read.
short = tuple.__new__(P, (7,))
for _ in range(2):
    try:
        print(short.x, short.y)
    except IndexError as e:
        print("IndexError", e)
vals = [P(i, [i], None) for i in range(4)]
print(sum(v.x for v in vals), [v.y for v in vals], [v.carry for v in vals])
