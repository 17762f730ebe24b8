# Keywords spread from a dict: forwarded along a chain of calls, with key sets that change
# from call to call at one site, names built at run time, and merges of overlapping dicts.


def leaf(a, b=2, *, c=3, **rest):
    rest["seen"] = True  # the callee's dict is its own
    return (a, b, c, sorted(rest))


def mid(**kwargs):
    return leaf(**kwargs)


def top(x, **kwargs):
    kwargs["a"] = x
    return mid(**kwargs)


shapes = [{}, {"b": 5}, {"c": 6, "z": 1}, {"b": 7, "c": 8}, {"z": 0, "b": 1, "y": 2}]
for i in range(12):
    d = shapes[i % len(shapes)]
    print(top(i, **d), sorted(d))

# Names made at run time, some equal to constants of this module.
for i in range(6):
    name = "bc"[i % 2] + ""
    other = "k" + str(i % 3)
    d = {name: i, other: -i}
    print(mid(a=0, **d), leaf(1, **{"c": i}), leaf(**{"a": i, name: i}))

# Merges: a key given twice takes the later value and keeps its first place.
a = {"p": 1, "q": 2}
b = {"q": 3, "r": 4}
print({**a, **b}, {**{}, **b}, {**a, **a}, {**a, **{}}, {**{}, **{}})
print(list({**b, **a}), list({**a, "s": 0, **b}))
e = {}
print({**e, **a} is a, a)

# The spread dict is not the callee's.
kw = {"b": 1, "extra": 2}
print(leaf(0, **kw), kw)

try:
    leaf(**{1: 2})
except TypeError:
    print("TypeError")
try:
    leaf(0, **{"d": 1, "b": 2, "q": 3, "c": 4})
    leaf(**{"b": 2})
except TypeError:
    print("TypeError")
