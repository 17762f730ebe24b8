# operator.attrgetter: one plain name, a dotted path, several names, as a sort and group key,
# properties and class attributes, and the errors of a missing attribute and of a name that
# is not a str.
import operator
import itertools


class Node:
    scale = 10

    def __init__(self, name, kind, parent=None):
        self.name = name
        self.kind = kind
        self.parent = parent

    @property
    def label(self):
        return self.name.upper()


root = Node("root", 0)
nodes = [Node("b", 2, root), Node("a", 1, root), Node("c", 2, Node("mid", 5, root))]
by_kind = operator.attrgetter("kind")
print([by_kind(n) for n in nodes], operator.attrgetter("label")(nodes[0]), operator.attrgetter("scale")(nodes[1]))
print(operator.attrgetter("parent.name")(nodes[0]), operator.attrgetter("parent.parent.kind")(nodes[2]))
print(operator.attrgetter("name", "kind")(nodes[1]), operator.attrgetter("name", "parent.name")(nodes[2]))
print([n.name for n in sorted(nodes, key=operator.attrgetter("kind", "name"))],
      [(k, [n.name for n in g]) for k, g in itertools.groupby(sorted(nodes, key=by_kind), key=by_kind)])
print(repr(by_kind), repr(operator.attrgetter("a", "b.c")))
for bad in (lambda: by_kind(5), lambda: operator.attrgetter("parent.missing")(nodes[0]),
            lambda: operator.attrgetter(1), lambda: operator.attrgetter("name", 2)):
    try:
        print(bad())
    except (AttributeError, TypeError) as e:
        print(type(e).__name__, e)


# Several plain names read through __getattr__ and properties; the first missing one raises.
class Lazy:
    def __init__(self):
        self.x = 1

    def __getattr__(self, name):
        if name.startswith("gen_"):
            return name[4:]
        raise AttributeError("no " + name)


pair = operator.attrgetter("x", "gen_y", "x")
print(pair(Lazy()), operator.attrgetter("label", "kind")(nodes[0]))
for obj in (Lazy(), nodes[0], 7):
    try:
        print(operator.attrgetter("x", "missing", "gen_z")(obj))
    except AttributeError as e:
        print("AttributeError", e)
