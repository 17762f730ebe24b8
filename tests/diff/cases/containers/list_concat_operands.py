# list + list of named lists, of slices and calls just made, of a list with itself, of
# subclasses and of mismatched kinds: the operands never change, the answer is a new list.
a = [1, 2]
b = [3]
c = a + b
print(c, a, b, c is a, c is b)
c.append(9)
print(a, b, c)
print(a + a, a + [], [] + a, [] + [])
d = a[1:] + a[:1]
print(d, a)
idx = [0, 1, 2, 3, 4]
for i in range(5):
    idx[i:] = idx[i + 1:] + idx[i:i + 1]
    print(idx)


def make(n):
    return list(range(n))


e = make(3) + make(2) + [7] + b
print(e, b)
s = a[:]
t = s + s
print(t, s)
nested = [[1]]
u = nested[:] + nested
u[0].append(2)
print(nested, u, u[0] is nested[0])


class L(list):
    def __add__(self, other):
        return "L+"

    def __radd__(self, other):
        return "+L"


print(L([1]) + [2], [2] + L([1]), L([1])[:] + [2])
for x, y in (([1], (2,)), ([1], "s"), ((1,), [2]), ([1], None)):
    try:
        print(x + y)
    except TypeError as err:
        print("TypeError")
acc = [0]
alias = acc
acc += [1]
acc = acc + [2]
print(acc, alias, acc is alias)
