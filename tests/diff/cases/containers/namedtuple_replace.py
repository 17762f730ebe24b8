# _replace on namedtuples and their subclasses: the new instance keeps the class, holds the
# replaced items and leaves the old one alone; names that are no fields are refused with all
# of them listed in the order given; results key dicts alike with equal plain tuples.
import collections

State = collections.namedtuple("State", "x y carry")
s = State(1, 2, False)
for changes in [{}, {"x": 5}, {"y": 7, "x": 6}, {"carry": True, "x": 0, "y": 0}]:
    t = s._replace(**changes)
    print(changes, t, type(t).__name__, t is s, t == s, s)
print(State._replace(s, y=-1), s._replace(x=[1, 2])._replace(y=None))

for bad in [{"z": 1}, {"x": 1, "zz": 2}, {"q": 1, "x": 2, "p": 3}, {"X": 1}, {"self": 1}]:
    try:
        print(s._replace(**bad))
    except ValueError as e:
        print("ValueError:", e)
    except TypeError as e:
        print("TypeError:", e)
print(s)

# A held list is shared, not copied; the count of references stays right when both go.
held = [1]
u = s._replace(y=held)
held.append(2)
print(u, u.y is held)
del u
print(held)


class Point(State):
    # Equal and hashed by position only, whatever the carry.
    def __eq__(self, other):
        return (self.x, self.y) == (other[0], other[1])

    def __hash__(self):
        return hash((self.x, self.y))

    def moved(self, dx, dy):
        return self._replace(x=self.x + dx, y=self.y + dy)

    def __repr__(self):
        return "Point<%d,%d,%s>" % self


p = Point(3, 4, False)
q = p.moved(1, 0)
print(q, type(q).__name__, q == Point(4, 4, True), isinstance(q, State))
grid = {p: "p", q: "q"}
print(grid[Point(3, 4, True)], grid[p._replace(carry=True)], len(grid))
try:
    p._replace(x=1, w=2, v=3)
except ValueError as e:
    print("ValueError:", e)


class Tagged(State):
    # No __slots__: instances have a __dict__, which a replaced copy does not share.
    def label(self):
        return "T" + str(self.x)


a = Tagged(1, 1, True)
a.note = "first"
b = a._replace(x=9)
print(b.label(), type(b).__name__, hasattr(b, "note"), a.note, b)

# Keys equal across tuples and namedtuples, also once replaced.
V = {State(x, y, c): x * 10 + y for x in range(3) for y in range(3) for c in (False, True)}
total = 0
for k in list(V):
    n = k._replace(x=(k.x + 1) % 3)
    total += V[n] + V[tuple(n)]
    assert hash(n) == hash((n.x, n.y, n.carry))
print(total, V[(2, 1, True)], V.get(s._replace(x=0, y=0)), (0, 0, False) in V)

# A namedtuple with defaults and one renamed field.
D = collections.namedtuple("D", ["a", "def", "c"], rename=True, defaults=[0])
d = D(1, 2)
print(d, d._replace(_1=5), d._replace(c=None, a="a"))
Single = collections.namedtuple("Single", "only")
print(Single(1)._replace(only=2), Single(1)._replace())
