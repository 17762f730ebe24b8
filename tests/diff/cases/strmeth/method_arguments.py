# str methods called with plain values, generators, script iterables, str subclasses and
# dunder names, and the errors of methods a str does not have.
class Pieces:
    def __iter__(self):
        return iter(["甲", "乙"])


class S(str):
    pass


print("-".join(["a", "b"]), "-".join(x for x in "xyz"), "+".join(Pieces()), ",".join(("1", S("2"))))
print("a,b".split(S(",")), "泵站".startswith(("x", "泵")), "abc".replace("b", S("B")), "a".__add__("b"))
print("ab".center(6, "*"), "x".rjust(3), "{}-{}".format(*(c for c in "pq")), "a b".split(), "ab".count("b"))
for call in [lambda: "x".sort(), lambda: "x".append("y"), lambda: "x".join([1]), lambda: "x".nope()]:
    try:
        print(call())
    except (AttributeError, TypeError) as e:
        print(type(e).__name__, e)
