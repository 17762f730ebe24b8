# type() of dict views and iterators: the run-time kinds without a class of their own are
# told apart by their type names.
d = {"a": 1}
for v in (d.keys(), d.values(), d.items(), iter([1]), iter("ab"), range(2), frozenset()):
    t = type(v)
    print(t.__name__, t is type(v), repr(v) if isinstance(v, (range, frozenset)) else "")
print(type(d.keys()) is type({}.keys()), isinstance(d.keys(), type(d.keys())))
