# Set methods whose arguments are all sets, on elements of mixed kinds (1, 1.0 and True are one
# element), with empty sets, the receiver itself as an argument, several arguments, and the
# errors of a wrong argument count or an unknown method.
a = {1, 2.5, "温度", (1, 2), True, -0.0}
b = {1.0, "温度", (1, 2), 3, "压力"}
e = set()
print(sorted(map(repr, a.union(b))), len(a.intersection(b)), 1 in a.intersection(b), "温度" in a.intersection(b))
print(sorted(map(repr, a.difference(b))), sorted(map(repr, a.symmetric_difference(b))))
print(a.isdisjoint(b), a.isdisjoint(e), e.isdisjoint(e), {2}.isdisjoint({2.0}), {0}.isdisjoint({-0.0}))
print(a.issubset(a), e.issubset(a), a.issubset(e), a.issuperset(e), {1}.issubset({True}))
print(sorted(map(repr, a.union())), sorted(map(repr, a.intersection(b, {(1, 2), 3}))), a.difference(a, b))
print(len(a.union(b, e, {"x"})), a.intersection(e), e.union(e), e.symmetric_difference(a) == a)
c = a.copy()
print(c == a, c is a)
c.update({9}, {10, 1})
print(sorted(map(repr, c)))
c.intersection_update({9, 10, 1.0}, {10, 1})
print(sorted(c))
c.symmetric_difference_update({1, 11})
print(sorted(c))
c.difference_update({10}, e)
print(sorted(c))
c.clear()
print(c, len(a))
for call in (lambda: a.isdisjoint(), lambda: a.issubset(a, b), lambda: a.symmetric_difference(a, b),
             lambda: a.nosuch(b), lambda: a.sort(), lambda: a.add({1})):
    try:
        print(call())
    except TypeError as err:
        print("TypeError")  # the arity and hashing texts are the runtime's own
    except AttributeError as err:
        print("AttributeError", err)
s = {1, 2}
print(s.__len__(), s.__contains__(2))
big = set(range(1000))
small = {5, 999, 1000}
print(sorted(small.intersection(big)), sorted(small.difference(big)), small.isdisjoint(big), big.issuperset(small))
