# A namedtuple subclass with its own __getitem__: the generated methods read the tuple's own
# items, never through the subclass's indexing.
from collections import namedtuple


class P(namedtuple("P", "x y z")):
    def __getitem__(self, i):
        return "item" + str(i)


p = P(1, 2, 3)
print(p[0], p.x, p.y, p.z)
q = p._replace(y=20)
print(type(q).__name__, q, tuple(q), q.x, q.y, q.z)
print(p._replace(), p._asdict(), repr(p))
try:
    p._replace(w=1)
except ValueError as e:
    print("ValueError:", e)
