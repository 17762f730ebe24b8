# A wrapper passing *args and **kwargs on, and the list() and dict merges such calls make:
# copies never alias what they were made from, and bad operands raise.


def wrap(f):
    def w(*args, **kwargs):
        return f(*args, **kwargs)
    return w


@wrap
def add(a, b=10, *rest, scale=1, **extra):
    return (a + b + sum(rest)) * scale, sorted(extra.items())


for i in range(4):
    print(add(i), add(i, 2), add(i, 2, 3, 4), add(i, scale=2), add(a=i, b=1, z=0))

t = (1, [2], 3)
l = list(t)
l[1].append(9)
l.append(4)
print(t, l, list(l) == l, list(l) is l, list(()), list([]))
src = [1, 2]
cp = list(src)
src.append(3)
print(cp, src)

args = [5, 6]
print(add(*args), args, add(*(7,), **{"scale": 3}))

a = {"x": 1}
b = {"y": 2, "x": 3}
m1 = {**a, **b}
m1["z"] = 0
print(a, b, m1, list({**b, **a}))

bad_calls = [
    ("add(*5)", lambda: add(*5)),
    ("add(**5)", lambda: add(**5)),
    ("add(**[1])", lambda: add(**[1])),
    ("add(1, 2, a=3)", lambda: add(1, 2, a=3)),
]
for text, call in bad_calls:
    try:
        print(call())
    except TypeError:
        print("TypeError", text)
