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


# The value, key and class expressions of a match pattern read the body's names too.
class Kind:
    v = "module kind"


class Keys:
    k = "module key"


class Matching:
    class Kind:
        v = "body kind"

    class Keys:
        k = "body key"

    found = []
    for subject in ["body kind", {"body key": 1}, Kind()]:
        match subject:
            case Kind.v:
                found.append("value")
            case {Keys.k: n}:
                found.append(("key", n))
            case Kind():
                found.append("class")
            case _:
                found.append("none")


print(Matching.found, hasattr(Matching, "n"), Matching.n)
