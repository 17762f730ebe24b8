# itertools building blocks (infinite ones cut with islice, laziness shown by side effects)
# and the operator functions and callables.
import itertools as it
import operator as op

print(list(it.islice(it.count(5), 4)), list(it.islice(it.count(1, 0.5), 3)), repr(it.count(3)))
print(list(it.islice(it.cycle("ab"), 5)), list(it.repeat("x", 3)), list(it.repeat(1, -2)), repr(it.repeat(7, 2)))
print(list(it.accumulate([1, 2, 3, 4])), list(it.accumulate([3, 1, 4], max)), list(it.accumulate([1, 2], initial=10)), list(it.accumulate([])))
print(list(it.chain("ab", [1], ())), list(it.chain.from_iterable([[1, 2], (3,)])))
print(list(it.compress("abcdef", [1, 0, 1, 0, 1, 1])), list(it.dropwhile(lambda x: x < 3, [1, 4, 2])),
      list(it.takewhile(lambda x: x < 3, [1, 2, 5, 1])), list(it.filterfalse(None, [0, 1, "", "a"])))
print([(k, list(g)) for k, g in it.groupby("aaabccaa")], [k for k, _ in it.groupby([1, 1, 2, 3, 3])])
print([(k, len(list(g))) for k, g in it.groupby(sorted(["bob", "amy", "al", "ben"]), key=lambda s: s[0])])
groups = it.groupby("aabb")
k1, g1 = next(groups)
k2, g2 = next(groups)
print(k1, list(g1), k2, list(g2))
print(list(it.islice("abcdefg", 2)), list(it.islice("abcdefg", 2, 5)), list(it.islice("abcdefg", 0, None, 3)),
      list(it.islice("abc", 5, 9)))
for args in [(-1,), (1, 2, 0), ("a",)]:
    try:
        it.islice("abc", *args)
    except ValueError as e:
        print("ValueError", e)
print(list(it.pairwise("abcd")), list(it.pairwise("a")), list(it.starmap(pow, [(2, 3), (3, 2)])))
a, b = it.tee(iter([1, 2, 3]))
print(next(a), next(a), list(b), list(a), len(it.tee("x", 3)))
print(list(it.zip_longest("ab", "xyz", fillvalue="-")), list(it.zip_longest()))
print(list(it.product("ab", repeat=2)), list(it.product([1, 2], "x")), list(it.product()))
print(list(it.permutations("abc", 2)), len(list(it.permutations(range(4)))), list(it.permutations("ab", 3)))
print(list(it.combinations("abcd", 2)), list(it.combinations("ab", 0)), list(it.combinations("ab", 3)))
print(list(it.combinations_with_replacement("abc", 2)), list(it.combinations_with_replacement("", 2)))

seen = []


def source():
    for i in range(5):
        seen.append(i)
        yield i


first = list(it.islice(it.takewhile(lambda x: x < 10, source()), 2))
print(first, seen)

print(op.add(2, 3), op.sub(5, 7), op.mul("ab", 2), op.truediv(7, 2), op.floordiv(7, 2), op.mod(-7, 3),
      op.pow(2, 10), op.neg(4), op.pos(-4), op.abs(-2.5), op.inv(5), op.lshift(1, 4), op.rshift(32, 2),
      op.and_(12, 10), op.or_(12, 10), op.xor(12, 10), op.not_(0), op.truth([]), op.index(7))
class Hint:
    def __length_hint__(self):
        return 4


print(op.lt(1, 2), op.le(2, 2), op.eq("a", "a"), op.ne(1, 1), op.ge(1, 2), op.gt(3, 2),
      op.is_(None, None), op.is_not(1, None), op.contains([1, 2], 2), op.countOf([1, 2, 1], 1),
      op.indexOf("abc", "c"), op.concat([1], [2]), op.length_hint([1, 2]), op.length_hint(Hint(), 5), op.length_hint(object(), 5))
d = {"a": 1}
op.setitem(d, "b", 2)
op.delitem(d, "a")
print(d, op.getitem(d, "b"), op.iadd([1], [2]), op.iconcat("a", "b"), op.call(max, 1, 5))
rows = [("pump", 3, 2.5), ("fan", 1, 9.0), ("valve", 2, 0.5)]
print(sorted(rows, key=op.itemgetter(1)), list(map(op.itemgetter(0, 2), rows)), op.itemgetter(slice(1, None))("abc"))


class Unit:
    def __init__(self, name, parent=None):
        self.name = name
        self.parent = parent

    def label(self, prefix, sep=":"):
        return prefix + sep + self.name


u = Unit("child", Unit("root"))
print(op.attrgetter("name")(u), op.attrgetter("parent.name", "name")(u), op.methodcaller("label", "p")(u),
      op.methodcaller("label", "q", sep="/")(u))
print(repr(op.itemgetter(1, "a")), repr(op.attrgetter("x.y")), repr(op.methodcaller("f", 1, k=2)))
for bad in [lambda: op.attrgetter(1), lambda: op.index(1.5), lambda: op.indexOf([1], 2)]:
    try:
        bad()
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
