# A class body that runs statements reads its own names from its namespace where Python
# evaluates in the body (lambda defaults, method defaults, a comprehension's first iterable),
# and the enclosing scope's names inside lambda bodies and the rest of a comprehension.
x = "module"
items = ["module item"]


class Body:
    x = "class"
    items = ["class item"]
    if True:
        y = x + "!"
    by_default = lambda a=x: a
    late = lambda: x
    reads = [x for _ in items]
    own = [x for x in range(2)]
    pairs = [(i, j) for i in items for j in range(1)]

    def method(self, d=x):
        return d

    del y


print(Body.by_default(), Body.late(), Body.reads, Body.own, Body.pairs)
print(Body().method(), hasattr(Body, "y"), x)
