# A KeyError for a missing key that is an instance (frozenset among them), or a tuple holding
# one, carries that key itself, from a lookup, pop, del or set.remove; its text is the key's
# repr through the key's own __repr__, also when uncaught.
class Tag:
    def __init__(self, name):
        self.name = name
    def __repr__(self):
        return f"Tag({self.name!r})"
    def __hash__(self):
        return hash(self.name)
    def __eq__(self, other):
        return isinstance(other, Tag) and other.name == self.name

class BadRepr:
    def __repr__(self):
        raise ValueError("no repr")

keys = [frozenset(), frozenset({3}), frozenset({"阀门"}), (1, frozenset({2})), Tag("泵"),
        (Tag("a"), "b"), [Tag("x")][0]]
for key in keys:
    for lookup in (lambda d: d[key], lambda d: d.pop(key), lambda d: d.__delitem__(key),
                   lambda d: set(d).remove(key)):
        try:
            lookup({Tag("other"): 0, frozenset({9}): 1})
        except KeyError as e:
            print(repr(e), str(e), e.args[0] is key)
try:
    del {1: 2}[Tag("gone")]
except KeyError as e:
    print(repr(e), e.args[0] == Tag("gone"))
try:
    {}[BadRepr()]
except KeyError as e:
    print(type(e.args[0]).__name__)
class Table(dict):
    pass
class Defaulted(dict):
    def __missing__(self, key):
        return ("missing", key)
for key in (frozenset({5}), (Tag("t"), 1), "k"):
    try:
        Table(a=1)[key]
    except KeyError as e:
        print(repr(e), e.args[0] is key)
print(Defaulted()[frozenset({1})], {frozenset({1}): "found"}[frozenset({1})])
{frozenset({1, 2}): 0}[frozenset({7})]
