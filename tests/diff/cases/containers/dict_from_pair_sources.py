# dict() of pairs read from lists, tuples and iterators over them: duplicate keys keep the
# first key object and the last value, a partly read iterator gives only what is left and is
# exhausted after, and sources that are not all pairs fail.
from collections import namedtuple

names = ["a", "b", "c", "a"]
print(dict(zip(names, [1, 2, 3, 4])))
print(dict([("x", 1), (2, "y"), ((1, 2), None)]))
print(dict((("k", "v"),)))
print(dict([]), dict(()))

it = iter([("p", 1), ("q", 2), ("r", 3)])
next(it)
print(dict(it), list(it))

P = namedtuple("P", "k v")
print(dict([P("one", 1), P("two", 2)]))

for bad in ([("a", 1), ("b", 2, 3)], [("a", 1), "xy", ("c",)], [("a", 1), 5], [("a", 1), ([], 2)]):
    try:
        print(dict(bad))
    except (TypeError, ValueError) as e:
        print(type(e).__name__)
print(dict([("a", 1)], b=2), dict([("a", 1)], a=2))
