# tuple() and set() of lists, tuples and iterators over them: the iterator is used up, a
# partly used one gives the rest, and the result holds its own items.
src = [3, 1, 3, None, True, "a", 2.5, (1, 2)]
print(tuple(src), sorted(map(repr, set(src))))
it = iter(src)
next(it)
next(it)
print(tuple(it), tuple(it), list(it))
it = iter(src[:5])
next(it)
print(sorted(map(repr, set(it))), set(it))
it = iter((1, 2, 2, 3))
print(sorted(set(it)), tuple(it))
print(tuple(x * 2 for x in range(5)), sorted(set(x % 3 for x in range(10))))
print(tuple([]), set([]), tuple(iter([])), set(iter(())))
kept = [1, 2]
t = tuple(kept)
kept.append(3)
print(t, kept)
# An iterator past the end of a list that shrank gives nothing.
grow = [1, 2, 3]
it = iter(grow)
next(it), next(it), next(it)
grow.pop()
grow.pop()
print(tuple(it), set(it))
class K:
    def __init__(self, v):
        self.v = v
    def __hash__(self):
        return hash(self.v % 2)
    def __eq__(self, other):
        return self.v % 2 == other.v % 2
print(len(set([K(1), K(3), K(2)])), len(set(iter([K(1), (K(3),), (K(5),)]))))
