# Tuple keys holding tuples, records and numbers, stored in one form and found in another:
# a namedtuple equals the plain tuple of its items, integral floats and bools equal their
# ints at any depth, and negative, large and past-64-bit ints keep their own keys.
import collections
from functools import lru_cache

P = collections.namedtuple("P", "a b")
Rec = collections.namedtuple("Rec", "name weight odds")
_missing = object()

stored = [((1, 2), (3, 4)), (P(-1, -2), "x"), ((), (0,), ((),)), ((2 ** 63, -2 ** 63), 1),
          ((2 ** 70, -(2 ** 70)), (None, True)), ((-1, (-2, (-3,))), 0.5),
          ((Rec("strike", 3, 0.9), P(0, 1)), 7), (((1, 2),), ((1, 2),))]
d = {k: i for i, k in enumerate(stored)}
probes = [((1.0, 2), (3, 4.0)), (P(1, 2), P(3, 4)), ((-1, -2), "x"), (P(-1.0, -2), "x"),
          ((), (False,), ((),)), ((), (0,), ()), ((9223372036854775808, -9223372036854775808), True),
          ((2 ** 63 - 1, -2 ** 63), 1), ((float(2 ** 70), -(2.0 ** 70)), (None, 1)),
          ((-1, (-2, (-3.0,))), 0.5), ((-1, (-2, (-3,))), 0.25),
          ((("strike", 3, 0.9), (0, 1)), 7), ((Rec("strike", 3.0, 0.9), (0, True)), 7),
          ((("strike", 3, 0.8), (0, 1)), 7), ((P(1, 2),), (P(1.0, 2.0),)), (((1, 2),), ((2, 1),))]
for k in probes:
    try:
        print(d.get(k, "none"), k in d, d.get(k, _missing) is _missing)
    except TypeError as e:
        print("TypeError", e)

# Stores through an equal key replace the value and keep the first key object and its place.
d[(P(1, 2), P(3.0, 4))] = "replaced"
d[((2 ** 63, -2 ** 63), True)] = "big"
print([type(k[0]).__name__ for k in d][:2], list(d.values()))
del d[((1, 2), (3, 4))]
d[((1, 2), (3, 4))] = "again"
print(list(d.values())[-2:], len(d))

s = set(stored)
print(len(s), ((1.0, 2.0), (3, 4)) in s, (P(-1, -2), "x") in s, ((0,), (0,), ((),)) in s)
s.discard(((), (0.0,), ((),)))
print(len(s), ((), (0,), ((),)) in s)
print(sorted(collections.Counter([((i % 3, -i % 2), (i % 2,)) for i in range(12)]).items()))

# Deep nesting: equal at every depth, told apart by the innermost item.
deep_a, deep_b, deep_c = 1, 1.0, 2
for _ in range(60):
    deep_a, deep_b, deep_c = (deep_a, -1), (deep_b, -1.0), (deep_c, -1)
t = {deep_a: "deep"}
print(t.get(deep_b), t.get(deep_c), deep_b in t)


@lru_cache(maxsize=None)
def pair_cost(p, r):
    return p.a * r.weight - p.b * r.odds


moves = [Rec("strike", 3, 0.9), Rec("blast", 6, 0.5)]
total = 0.0
for _ in range(3):
    for i in range(3):
        for r in moves:
            total += pair_cost(P(i, -i), r) + pair_cost((i, -i), tuple(r))
print(round(total, 6), pair_cost.cache_info())
