# The operators of frozenset take sets and frozensets only: any other right operand is the
# TypeError of an unsupported operand (in place too), and ordering against one is refused;
# the methods still take any iterable, a dict view answers for the frozenset on its other
# side, and subclasses on either side keep these rules.
fs = frozenset([1, 2])


def show(label, make):
    try:
        r = make()
    except TypeError as e:
        print(label, "TypeError", e)
    else:
        print(label, type(r).__name__, sorted(r, key=repr) if not isinstance(r, bool) else r)


operators = (("|", lambda a, b: a | b), ("&", lambda a, b: a & b),
             ("-", lambda a, b: a - b), ("^", lambda a, b: a ^ b))
for sign, op in operators:
    for name, other in (("list", [2, 3]), ("tuple", (2, 3)), ("range", range(2, 4)), ("str", "ab"),
                        ("dict", {2: 0}), ("None", None), ("int", 5), ("set", {2, 3}),
                        ("frozenset", frozenset({2, 3})), ("keys", {2: 0}.keys())):
        show("fs %s %s" % (sign, name), lambda: op(fs, other))
    show("list %s fs" % sign, lambda: op([2, 3], fs))
    show("set %s fs" % sign, lambda: op({2, 3}, fs))
    show("keys %s fs" % sign, lambda: op({2: 0, 5: 0}.keys(), fs))
for name, compare in (("<=", lambda a, b: a <= b), ("<", lambda a, b: a < b),
                      (">=", lambda a, b: a >= b), (">", lambda a, b: a > b)):
    show("fs %s list" % name, lambda: compare(fs, [1]))
show("fs == list", lambda: fs == [1, 2])
show("fs != list", lambda: fs != [1, 2])

show("union", lambda: fs.union([2, 3], (4,), "a", {5: 0}, range(6, 7)))
show("intersection", lambda: fs.intersection([2, 3], (2,)))
show("difference", lambda: fs.difference([2], "a"))
show("symmetric_difference", lambda: fs.symmetric_difference([2, 3]))
show("issubset", lambda: fs.issubset([1, 2, 3]))
show("issuperset", lambda: fs.issuperset((1,)))
show("issubset frozenset", lambda: fs.issubset(frozenset([1, 2, 3])))
show("isdisjoint", lambda: fs.isdisjoint([3]))


class S(set):
    pass


class F(frozenset):
    pass


show("fs | S", lambda: fs | S([5]))
show("fs | F", lambda: fs | F([5]))
show("F | list", lambda: F([1]) | [2])
show("F | set", lambda: F([1]) | {2})
show("F & tuple", lambda: F([1]) & (1,))
x = fs
try:
    x |= [3]
except TypeError as e:
    print("|= TypeError", e)
x = fs
x -= (1,) if False else {1}
print(type(x).__name__, sorted(x))
x = fs
try:
    x ^= "a"
except TypeError as e:
    print("^= TypeError", e)
print(sorted(fs))
