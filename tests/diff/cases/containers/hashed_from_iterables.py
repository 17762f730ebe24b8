# set(), frozenset() and dict() built from iterables of instances that define __hash__ and
# __eq__: equal instances are one element or key whichever way the container is built (a
# list, a tuple, an iterator, a generator, map, pairs, zip), also inside tuples, and a
# __hash__ that raises stops the build with its error.
import collections


class E:
    def __init__(self, r):
        self.r = r

    def __eq__(self, other):
        return isinstance(other, E) and self.r == other.r

    def __hash__(self):
        return hash(self.r)

    def __repr__(self):
        return "E%d" % self.r


class Bad:
    def __hash__(self):
        raise ValueError("no hash")


def fresh():
    return [E(i % 3) for i in range(7)]


print(len(set(fresh())), len(set(tuple(fresh()))), len(set(iter(fresh()))))
print(len(set(x for x in fresh())), len(set(map(lambda x: x, fresh()))))
print(len(set((x, x.r) for x in fresh())), len(frozenset(fresh())))
print(len(dict([(x, 1) for x in fresh()])), len(dict(zip(fresh(), range(7)))))
print(sorted(dict(zip(fresh(), range(7))).items(), key=lambda kv: kv[0].r))
print(len(collections.Counter(fresh())), E(2) in set(fresh()), E(5) in set(fresh()))
print(sorted(set(fresh()) - set(fresh()[:1]), key=lambda e: e.r))
for make in (set, frozenset, lambda xs: dict((x, 0) for x in xs)):
    try:
        make([E(1), Bad()])
    except ValueError as e:
        print("ValueError", e)
