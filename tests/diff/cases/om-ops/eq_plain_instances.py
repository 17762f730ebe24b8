# == and != of instances whose classes define no comparison, against each other, None, numbers
# and containers, at sites that run often; then with __eq__ or __ne__ alone given to a class,
# to a base, and taken away again, and with builtin subclasses that compare by value.
class Node:
    pass


class Leaf(Node):
    pass


def eq(a, b):
    return a == b


def ne(a, b):
    return a != b


x, y, z = Node(), Node(), Leaf()
pairs = [(x, x), (x, y), (z, z), (x, z), (x, None), (None, x), (x, 0), (1.5, z), (x, [x]), ("n", x)]
for _ in range(3):
    print([eq(a, b) for a, b in pairs], [ne(a, b) for a, b in pairs])

Node.__ne__ = lambda self, other: "ne-hook"
print(ne(x, y), ne(z, x), ne(x, None), ne(None, z), eq(x, y))
del Node.__ne__
Leaf.__eq__ = lambda self, other: "eq-hook"
print(eq(z, x), eq(x, z), ne(z, x), ne(x, z), eq(x, y), ne(x, x))
del Leaf.__eq__
print(eq(z, x), ne(z, z), ne(z, x))


class Box(list):
    pass


class Name(str):
    pass


print(eq(Box([1]), [1]), ne(Box(), Box()), eq(Name("a"), "a"), ne("a", Name("b")), eq(Box(), x))


class Always:
    def __eq__(self, other):
        return True


print(eq(x, Always()), ne(x, Always()), eq(Always(), y), ne(Always(), None))
print(len([n for n in (x, y, z) if n != x]), x in [y, z], x in [y, x], [y, z, x].index(x))
