# tuple() of a tuple, and a slice of it that takes every item in order, is that tuple; any
# other slice, a subclass's instance and other iterables give a new tuple.
t = (1, "二", [3])
print(tuple(t) is t, t[:] is t, t[::1] is t, t[0:3] is t, t[-10:10] is t)
print(t[1:] is t, t[::-1] is t, t[:0], tuple(t) == t, tuple(t)[2] is t[2])
e = ()
print(tuple(e) is e, e[:] is e, tuple(()) == ())
class Pair(tuple):
    pass
p = Pair((1, 2))
print(tuple(p) is p, type(tuple(p)).__name__, type(p[:]).__name__, tuple(p) == p)
items = [1, 2]
print(tuple(items), tuple(items) is items, tuple(range(3)), tuple("ab"), tuple({4: 5}))
nested = (t, t)
print(tuple(nested)[0] is t)
