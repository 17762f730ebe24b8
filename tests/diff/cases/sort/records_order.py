# Sorting records: texts (non-ASCII, prefixes, empty), text keys with reverse=True keeping
# equal keys in their order, data classes with order=True compared by several fields of
# mixed types, attrgetter keys of several names, and the errors of unorderable keys.
from dataclasses import dataclass, field
from operator import attrgetter

words = ["pear", "Pear", "", "péar", "pea", "pear", "zoo", "ä", "a", "日本", "z\u00ff", "z\u0100", "pe"]
print(sorted(words))
print(sorted(words, reverse=True))
pairs = [(w, i) for i, w in enumerate(words)]
print(sorted(pairs, key=lambda p: p[0][:2]))
print(sorted(pairs, key=lambda p: p[0][:2], reverse=True))
print(sorted(pairs, key=lambda p: p[0].lower(), reverse=True) == sorted(reversed(pairs), key=lambda p: p[0].lower())[::-1])


@dataclass(order=True)
class Rec:
    group: str
    rank: float
    name: str = field(compare=False)
    extra: tuple = ()


recs = [Rec("b", 2.0, "r0"), Rec("a", 3, "r1"), Rec("b", 1.5, "r2"), Rec("a", 3.0, "r3"),
        Rec("b", 2, "r4", (1,)), Rec("a", 3, "r5", (0, 1)), Rec("b", 2.0, "r6")]
print([r.name for r in sorted(recs)])
print([r.name for r in sorted(recs, reverse=True)])
print([r.name for r in sorted(recs, key=attrgetter("rank", "group"))])
print([r.name for r in sorted(recs, key=attrgetter("rank", "group"), reverse=True)])
print([r.name for r in sorted(recs, key=attrgetter("group"), reverse=True)])
print(min(recs).name, max(recs).name, recs[0] < recs[4], recs[0] <= recs[6], recs[3] > recs[1])
big = [Rec("g%d" % (i % 7), i % 5, "n%d" % i) for i in range(200)]
names = [r.name for r in sorted(big)]
print(names[:8], names[-4:])
print([r.name for r in sorted(big, key=attrgetter("group"), reverse=True)][:8])

for bad in (["b", 1, "a"], [Rec("a", 1, "x"), Rec("a", "1", "y")], [Rec("a", 1, "x"), 3]):
    try:
        print(sorted(bad))
    except TypeError as e:
        print("TypeError", e)
try:
    print(sorted(["b", "a"], key=lambda s: 1 if s == "a" else s))
except TypeError as e:
    print("TypeError", e)

# min and max with tuple keys: the first of equal keys wins, NaN never wins, and the errors.
nan = float("nan")
print(min(recs, key=lambda r: (r.group, r.rank)).name, max(recs, key=lambda r: (r.group, r.rank)).name,
      min(recs, key=lambda r: (r.rank, r.group)).name, min([(nan, 1), (2.0, 0), (nan, 0)], key=lambda t: (t[0], t[1])))
print(min([(1, "b"), (1, "a"), (0, "z", 1)], key=lambda t: t[:2]), min([[2, 1], [1, 9], [1, 2, 0]], key=tuple))
for pick, key in ((min, lambda r: (r.rank, r.name if r.name != "r3" else 3)),
                  (min, lambda r: (1, r.extra, r.name == "r5" or "x")),
                  (max, lambda r: (1, r.extra, r.name == "r5" or "x"))):
    try:
        print(pick(recs, key=key).name)
    except TypeError as e:
        print("TypeError", e)
