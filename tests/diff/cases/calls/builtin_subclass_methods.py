# Builtin methods called on instances of list, dict, set and str subclasses at sites that run
# often enough to settle: the wrapped value's own method, then the same name shadowed by an
# instance attribute, defined on the class or on a base later, and removed again; errors of
# those methods, __getattr__ that must not see them, and __getattribute__ that must.
class Bag(list):
    pass


class Table(dict):
    pass


class Marks(set):
    pass


class Word(str):
    pass


def push(o, x):
    return o.append(x)


def take(o):
    return o.pop(0)


b = Bag()
for i in range(5):
    push(b, i)
print(b, [take(b) for _ in range(2)], b, len(b), type(b).__name__)
b.remove(3)
b.insert(0, 9)
print(b, b.index(4), b.count(9), b.copy(), type(b.copy()).__name__)
b.sort()
b.reverse()
print(b)
b.sort(key=lambda v: -v, reverse=True)
print(b)
b.extend(x * 2 for x in range(3))
print(b)

t = Table(a=1)
print(t.get("a"), t.get("z", 0), t.setdefault("b", []), t.pop("a"), sorted(t.keys()), t)
m = Marks()
m.add(2)
m.add(2)
m.discard(5)
print(sorted(m), Word("ab").upper(), Word("a,b").split(","), Word("x").join(["1", "2"]))

for bad in (lambda: take(Bag()), lambda: Bag().remove(1), lambda: Table().pop("k"),
            lambda: Marks().remove(1), lambda: b.append(), lambda: b.index(99)):
    try:
        bad()
    except (IndexError, ValueError, KeyError, TypeError) as e:
        print(type(e).__name__)

# The instance's own attribute comes first; the class's method, once defined, comes before the
# wrapped value's, for every instance, and for a subclass through its base.
b2 = Bag([1])
b2.append = lambda x: ("own", x)
print(push(b2, 1), push(Bag(), 1))
del b2.append
print(push(b2, 2), b2)


class Sub(Bag):
    pass


s = Sub()
print(push(s, 1), push(b2, 3))
Bag.append = lambda self, x: ("class", x)
print(push(s, 1), push(b2, 4), s, b2)
del Bag.append
print(push(s, 5), push(b2, 6), s, b2)


class Quiet(list):
    def __getattr__(self, name):
        return lambda *a: ("getattr", name, a)


q = Quiet()
print(push(q, 1), q, q.missing(2))


class Watched(list):
    def __getattribute__(self, name):
        if name == "append":
            return lambda x: ("watched", x)
        return object.__getattribute__(self, name)


w = Watched()
print(push(w, 1), w, take(Watched([7, 8])))

# len() of such instances at one site, before and after the class gains __len__ or __bool__.
def size(o):
    return len(o)


subjects = [Bag([1, 2]), Table(a=1), Marks({1, 2, 3}), Word("héllo"), Sub([0] * 4)]
for _ in range(3):
    print([size(o) for o in subjects])
Bag.__len__ = lambda self: 99
print([size(o) for o in subjects])
del Bag.__len__
Bag.__bool__ = lambda self: False
print([size(o) for o in subjects], bool(subjects[0]))
del Bag.__bool__
print([size(o) for o in subjects], bool(Bag()))


# dict.get and set.add of subclasses at sites that settle, one with __missing__ (which get
# never consults), and the same sites given exact values in turn.
class Defaults(dict):
    def __missing__(self, key):
        return "missing"


def lookup(d, k):
    return d.get(k)


def mark(s, v):
    s.add(v)
    return len(s)


tables = [Table(a=1), Defaults(a=2), {"a": 3}]
sets = [Marks(), set()]
for i in range(4):
    print([lookup(d, "a") for d in tables], [lookup(d, "b") for d in tables], Defaults()["b"],
          [mark(s, i % 2) for s in sets])
