# Named expressions: in conditions and loops, inside comprehensions (the name is bound in the
# enclosing function or module), in lambdas and at the module level.
data = [3, 8, 1, 9, 4]
if (n := len(data)) > 3:
    print("long", n)

chunks = iter(["ab", "cd", ""])
while (chunk := next(chunks)):
    print(chunk)

print([y := 10, y * 2])
big = [v for x in data if (v := x * 3) > 10]
print(big, v)


def f(values):
    seen = [last := item for item in values if item % 2]
    return seen, last


print(f([1, 2, 3, 4, 5]))


def g():
    total = 0
    results = [(total := total + x) for x in range(5)]
    return results, total


print(g())

parts = "12-34".split("-")
if parts and (a := int(parts[0])) < (b := int(parts[1])):
    print(a, b)
if 0 and (never := 1):
    pass

h = lambda x: (z := x + 1) * z
print(h(3))


def cell():
    def inner():
        return k
    if (k := 5):
        return inner()


print(cell())
