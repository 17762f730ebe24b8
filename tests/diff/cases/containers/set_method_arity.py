# Set methods called with the wrong number of arguments, keywords or arguments of the wrong
# kind: which error each gives, and that the set is left as it was (or keeps what update
# added before its failure).
s = {1}
cases = [
    ("s.add()", lambda: s.add()),
    ("s.add(1, 2)", lambda: s.add(1, 2)),
    ("s.discard()", lambda: s.discard()),
    ("s.remove(1, 2)", lambda: s.remove(1, 2)),
    ("s.issubset()", lambda: s.issubset()),
    ("s.isdisjoint()", lambda: s.isdisjoint()),
    ("s.symmetric_difference()", lambda: s.symmetric_difference()),
    ("s.symmetric_difference_update([1], [2])", lambda: s.symmetric_difference_update([1], [2])),
    ("s.add(x=1)", lambda: s.add(x=1)),
    ("s.copy(1)", lambda: s.copy(1)),
    ("s.clear(1)", lambda: s.clear(1)),
    ("s.update(5)", lambda: s.update(5)),
    ("s.update([2], 5)", lambda: s.update([2], 5)),
    ("s.union(1)", lambda: s.union(1)),
    ("s.intersection_update(1)", lambda: s.intersection_update(1)),
    ("s.issuperset(1)", lambda: s.issuperset(1)),
    ("s.remove(9)", lambda: s.remove(9)),
    ("s.discard(9)", lambda: s.discard(9)),
]
for name, f in cases:
    try:
        print(name, "->", f(), sorted(s))
    except Exception as e:
        print(name, type(e).__name__, e, sorted(s))
