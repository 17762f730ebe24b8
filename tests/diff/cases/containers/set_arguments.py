# Set methods given sets, other iterables and iterators as their argument: the answers must
# not depend on which side is larger or on the argument's kind.
small = {1, 2, 3}
big = set(range(100, 200)) | {3}
frozen = {2, 50}
for other in (big, frozen, [7, 8], (1,), range(3, 5), {}, "", set()):
    print(type(other).__name__, small.isdisjoint(other))
print(small.isdisjoint(big), big.isdisjoint(small), small.isdisjoint(frozen), frozen.isdisjoint(small))
print(set().isdisjoint(big), big.isdisjoint(set()), small.isdisjoint({4, 5}), {4, 5}.isdisjoint(small))
print(small.isdisjoint(iter([4, 5, 6])), small.isdisjoint(x for x in [5, 1]))
print(small.issubset(big), {3}.issubset(big), big.issuperset({3, 100}), small.issuperset([1, 1, 2]))
print(sorted(small.union(frozen, [9])), sorted(small.intersection(big)), sorted(small.difference(frozen)))
print(sorted(small.symmetric_difference(frozen)), sorted(frozen.union(small)))
print(small.issubset(small), small.isdisjoint(small), set().isdisjoint(set()))
s = {1, 2}
s.intersection_update(big, [3, 1])
print(s)
s = {1, 2, 3}
s.difference_update(frozen)
print(sorted(s), sorted(small), sorted(frozen))
try:
    small.isdisjoint([[1]])
except TypeError:
    print("TypeError")
try:
    small.isdisjoint(5)
except TypeError as e:
    print("TypeError", e)
