# Operands holding equal elements of different types (1 and 1.0): which operand's element
# a result keeps, for the operators, the methods and the in-place forms.
def show(x):
    print(sorted((type(e).__name__, e) for e in x))

a = {1, 2.0}
b = {1.0, 2}
show(a & b); show(b & a); show(a | b); show(b | a)
show(a - {1.0}); show(a ^ {1.0, 3})
show(a.intersection(b)); show(a.union(b)); show(a.difference([1.0])); show(a.symmetric_difference([1.0, 3]))
show(a.intersection([1.0, 2], [1, 2.0]))
show(a.intersection([1.0, 1, 2]))

# The smaller operand's elements are kept, on either side.
show({1, 2, 3} & {1.0}); show({1.0} & {1, 2, 3})
show({1, 2, 3}.intersection({2.0})); show({2.0}.intersection({1, 2, 3}))

c = set(a); c &= b; show(c)
c = set(a); c |= b; show(c)
c = set(a); c -= {2}; show(c)
c = set(a); c ^= {1.0, 3}; show(c)
c = set(a); c.intersection_update(b); show(c)
c = {1, 2, 3}; c.intersection_update([3.0]); show(c)
c = set(a); c.update(b); show(c)
c = set(a); c.difference_update([1.0]); show(c)
c = set(a); c.symmetric_difference_update([1.0, 3]); show(c)

show(frozenset(a) & b); show(a & frozenset(b))
show(frozenset(a) | b); show(a | frozenset(b))
