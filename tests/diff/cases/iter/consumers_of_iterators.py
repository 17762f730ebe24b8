# any, all, sum, min and max over lists, tuples and iterators over them: an iterator is left
# where the consumer stopped, a sum that meets an item needing the general addition goes on
# with it, and instances with their own ordering are still compared through it.
it = iter([0, 0, 3, 0, 5]); print(any(it), list(it))
it = iter([1, 2, 0, 4]); print(all(it), list(it))
it = iter([0, 0]); print(any(it), list(it), any(it), all(it))
it = iter([1, 2, 3]); next(it); print(sum(it), list(it), sum(it))
it = iter((1, 2.5, 3)); print(sum(it, 10))
print(sum([2**47, 2**47, 2**47, 1.5]), sum([1, 2, 3.0, 4]), sum(x for x in [1, 2]))
print(sum([[1], [2]], []), sum([1, 2**80, 3]), sum((x * 1.0 for x in range(5)), 0.5))
print(sum([True, True, 3]), sum((), 7), sum(iter(())), sum([1.5, 2, 2**60]))
it = iter([5, 3, 9]); next(it); print(max(it), list(it))
it = iter([5, 3, 9]); print(min(it), min(iter([]), default=7), max(x for x in [3, 1, 2]))
it = iter([4]); next(it); print(max(it, default="none"))
print(max([(1, "b"), (1, "c"), (0, "z")]), min(iter(["b", "a", "c"])), max(iter([2.5, 2, 3])))


class V:
    def __init__(self, v):
        self.v = v

    def __lt__(self, o):
        return self.v < o.v

    def __repr__(self):
        return "V(%d)" % self.v


print(max(iter([V(1), V(3), V(2)])), min(V(x) for x in [4, 2, 8]), sorted(iter([V(2), V(1)])))
it = iter([1, V(3)]); next(it); print(max(it), list(it))


class N:
    def __init__(self, v):
        self.v = v

    def __add__(self, o):
        return N(self.v + (o.v if isinstance(o, N) else o))

    __radd__ = __add__


print(sum(iter([1, 2, N(3), 4])).v, sum([N(1), 2]).v)
for bad in (lambda: sum(iter([1, "a"])), lambda: max(iter([1, "a"])), lambda: min(iter([]))):
    try:
        print(bad())
    except (TypeError, ValueError) as e:
        print(type(e).__name__)
print(any([]), all(()), any(x > 2 for x in [1, 2, 3]), all(iter([])), any(iter([[], "", 0.0, None])))
