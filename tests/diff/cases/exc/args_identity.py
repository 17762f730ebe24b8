# An exception's args is one tuple however often it is read, and a new one after __init__
# runs again or, for a script subclass, after args is assigned.
class Custom(Exception):
    pass


class Again(Exception):
    def __init__(self, *args):
        super().__init__(*args)


e = ValueError(1, [2])
first = e.args
print(first is e.args, e.args, e.args[1] is first[1])
r = Again(1, [2])
first = r.args
r.__init__("again")
print(r.args is first, r.args, r.args is r.args, first, r)
for exc in (KeyError("k"), IndexError(2, "gone"), StopIteration(5), Custom("m", 3)):
    print(type(exc).__name__, exc.args is exc.args, exc.args)
try:
    raise Custom("raised")
except Custom as caught:
    print(caught.args is caught.args, caught.args)
c = Custom(7, 8)
kept = c.args
c.args = (1,)
print(c.args, c.args is c.args, kept)
try:
    {}["missing"]
except KeyError as k:
    print(k.args is k.args, k.args)
