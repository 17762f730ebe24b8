# Set operators and set-to-set tests over elements of every hashable kind: equal numbers of
# different types are one element, tuples compare item by item, instances by their own
# __hash__ and __eq__, and the answers never depend on which operand is larger.


class P:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return isinstance(other, P) and self.v == other.v

    def __hash__(self):
        return hash(self.v)

    def __repr__(self):
        return "P(%r)" % (self.v,)


def show(s):
    return sorted(s, key=repr)


small = {(1, 2), (3, 4), "a", 7, None}
big = {(x, y) for x in range(40) for y in range(40)} | {"a", None, 2**70, b"k"}
mixed = {(1.0, 2.0), (3, 4.0), "b", 7.0, True}
for left, right in ((small, big), (big, small), (small, mixed), (mixed, small), (small, small),
                    (small, set()), (set(), big)):
    print(len(left & right), len(left | right), len(left - right), len(left ^ right),
          left.isdisjoint(right), left.issubset(right), left.issuperset(right))
print(show(small & big), show(big & small))
print(show(small - big), show(small ^ mixed), show(mixed - small))
print(show(small & (mixed | {"y", "z"})), show(mixed & (small | {"y", "z"})))
print(len(big - small), len(big ^ small), len(big | mixed), len(big & {(39, 39), (40, 40)}))

# The first of equal elements is the one kept.
print({1, 1.0, True}, {(1, 2), (1.0, 2.0)}, {(0, "x"), (-0.0, "x"), (False, "x")})
print({1, 2} | {1.0, 2.0, 3.0}, {(1, 2)} | {(1.0, 2.0), (2, 1)})
print(sorted({-0.0, 0, 2**70, float(2**70), 2.5, 5 / 2}, key=repr))

# Nested tuples and instances with their own hash and equality.
nested = {((1, 2), (3, (4, 5))), ((1, 2), 3), (("x",), None)}
print(len(nested & {((1, 2), (3, (4, 5))), ((1, 2), 4)}), len(nested - {((1.0, 2), 3)}))
ps = {P(1), P(2), P((1, 2))}
print(show(ps & {P(2), P(3)}), show({P(2), P(3)} & ps), show(ps - {P(1)}))
print(show(ps ^ {P(1), P(9)}), len(ps | {P((1, 2))}), ps.isdisjoint({P(5)}), {P(2)}.issubset(ps))
print(show({P(1), 1, (P(1), 2)} & {(P(1), 2), P(1)}))

# Operators on one set, updates and the method forms with several arguments.
s = {(i, i % 3) for i in range(10)}
print(len(s & s), len(s | s), len(s - s), len(s ^ s), s.issubset(s), s.isdisjoint(s))
t = set(s)
t &= {(0, 0), (1, 1), (50, 2)}
print(show(t))
t |= {(1, 1.0), (2, 2)}
print(show(t))
t -= {(2.0, 2.0)}
t ^= {(0, 0), (9, 9)}
print(show(t))
print(show(s.intersection({(1, 1), (2, 2)}, [(1, 1)])), len(s.union([(0, 0)], {(99, 0)})))
print(show(s.difference({(0, 0)}, [(1, 1), (2, 2)])), show(s.symmetric_difference([(0, 0), (5, 5)])))
try:
    {1} | {[1]}
except TypeError:
    print("TypeError")
try:
    {(1, [2])}
except TypeError:
    print("TypeError")
