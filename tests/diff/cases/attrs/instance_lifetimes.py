# Instances made, filled, changed and dropped many times over: their attributes in store order,
# del of attributes, class attributes shadowed and uncovered, object() instances, copies,
# __class__ assignment, and instances kept in cycles and collected.
import copy
import gc


class Bare:
    pass


class Tag:
    kind = "class"

    def __init__(self, n):
        self.n = n


class Pair:
    def __init__(self, a, b):
        self.a = a
        self.b = b


class Node:
    def __init__(self, value, parent=None):
        self.value = value
        self.parent = parent
        self.children = []
        if parent is not None:
            parent.children.append(self)


# A class without __init__, made in a loop: each instance starts empty, whatever the one
# before it held.
seen = []
for i in range(6):
    b = Bare()
    print(sorted(vars(b)), end=" ")
    if i % 2 == 0:
        b.x = i
    b.y = i * i
    if i % 3 == 0:
        b.z = -i
    seen.append(list(vars(b).items()))
print()
print(seen)
try:
    Bare(1)
except TypeError as e:
    print("TypeError", e)
try:
    Bare(k=1)
except TypeError as e:
    print("TypeError", e)

# Store order, replacement in place, del and a store again (which goes to the end).
p = Pair(1, 2)
p.c = 3
p.a = 10
print(list(vars(p)), vars(p))
del p.a
print(list(vars(p)), hasattr(p, "a"))
p.a = 11
print(list(vars(p)), p.a)
try:
    del p.missing
except AttributeError as e:
    print("AttributeError", e)
try:
    print(p.missing)
except AttributeError as e:
    print("AttributeError", e)
for name in ["b", "c", "a"]:
    delattr(p, name)
print(vars(p), vars(p) == {})
setattr(p, "d", 4)
print(p.d, vars(p))

# A class attribute shadowed by the instance's own and uncovered by del.
tags = [Tag(i) for i in range(4)]
tags[1].kind = "own"
tags[3].kind = "own3"
print([t.kind for t in tags])
del tags[1].kind
print([t.kind for t in tags], Tag.kind)
Tag.kind = "changed"
print([t.kind for t in tags])
try:
    del tags[0].kind
except AttributeError as e:
    print("AttributeError", e)

# Instances dropped and made again reuse nothing they held.
for round_ in range(3):
    batch = [Pair(i, str(i)) for i in range(round_ * 3, round_ * 3 + 3)]
    print([(q.a, q.b, list(vars(q))) for q in batch])
    del batch

# object() instances have no attributes; their type is object.
o = object()
print(type(o).__name__, type(o) is object, isinstance(o, object))
try:
    print(o.x)
except AttributeError as e:
    print("AttributeError", e)
print(object.__new__(Tag).__class__.__name__, hasattr(object.__new__(Tag), "n"))

# Copies: a shallow copy shares the values, a deep copy copies them; both keep the order.
n = Node(1)
n.extra = [1, 2]
s = copy.copy(n)
d = copy.deepcopy(n)
print(type(s).__name__, list(vars(s)), s.extra is n.extra, d.extra == n.extra, d.extra is n.extra)

# __class__ assignment between plain classes keeps the attributes.
q = Pair(5, 6)
q.__class__ = Tag
print(type(q).__name__, q.kind, vars(q))

# Cycles: parents and children refer to each other; once dropped, a collection frees them
# and later instances behave as new ones.
for r in range(3):
    root = Node(r)
    for k in range(4):
        Node(k, root)
    root.self_ref = root
    total = sum(c.value for c in root.children)
    print(r, total, root.children[0].parent is root, len(root.children))
    del root
    gc.collect()
after = Node(99)
print(list(vars(after)), after.children, after.parent)


# A class renamed later names the instances made before.
class Early:
    pass


e = Early()
Early.__name__ = "Late"
print(type(e).__name__, e.__class__.__name__)
