# A set merge meets an element that an instance already in the set equals by its __eq__ (the
# same hash, another type): the set keeps the instance it holds, as `in` finds it, through |,
# |=, update, add, union with several arguments, comprehensions, displays, set() and
# frozenset(); elements that only share the hash, or whose __eq__ declines, stay apart, and an
# __eq__ that raises ends the merge.
class K:
    def __init__(self, v):
        self.v = v

    def __eq__(self, other):
        return self.v == (other.v if isinstance(other, K) else other)

    def __hash__(self):
        return hash(self.v)

    def __repr__(self):
        return "K(%r)" % (self.v,)


class Collides:
    def __eq__(self, other):
        return other is self

    def __hash__(self):
        return 3

    def __repr__(self):
        return "Collides"


class Declines(K):
    __hash__ = K.__hash__

    def __eq__(self, other):
        return NotImplemented

    def __repr__(self):
        return "Declines(%r)" % (self.v,)


class Raises(K):
    __hash__ = K.__hash__

    def __eq__(self, other):
        if isinstance(other, Raises):
            return other is self
        raise ValueError("no comparing %r" % (other,))


def show(label, s):
    print(label, type(s).__name__, sorted(repr(e) for e in s))


show("|", {K(3)} | {3})
show("| more", {K(3), K("a"), 1} | {3, "a", 4, (5,)})
show("| float", {K(3)} | {3.0, 2.5})
show("| tuple", {K((1, 2))} | {(1, 2), (2, 1)})
s = {K(3), 7}
s |= {3, 8}
show("|=", s)
s = {K(3)}
s.update([3], (3.0, 9), {K(3)})
show("update", s)
s = {K("x")}
s.add("x")
s.add("y")
show("add", s)
show("union", {K(3)}.union([3], {3.0}, [K(3), 4]))
show("comprehension", {x for x in [K(3), 3, 3.0, 4]})
show("display", {K(3), 3, K(4), 4.0})
show("set()", set([K(3), 3, 3.0]))
show("frozenset()", frozenset([K(3), 3]))
show("frozenset |", frozenset([K(3)]) | frozenset([3]))
show("frozenset | set", frozenset([K(3)]) | {3})
show("set | frozenset", {K(3)} | frozenset([3]))
show("frozenset.union", frozenset([K(3)]).union([3], (4,)))
show("same hash", {Collides()} | {3})
show("declines", {Declines(3)} | {3})
for label, make in (("| raises", lambda: {Raises(3)} | {3}),
                    ("add raises", lambda: {Raises(3)}.add(3)),
                    ("set() raises", lambda: set([Raises(3), 3])),
                    ("display raises", lambda: {Raises(3), 3})):
    try:
        make()
    except ValueError as e:
        print(label, "ValueError", e)
show("raises apart", {Raises(3)} | {4})
