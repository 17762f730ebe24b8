# A for loop's target over lists, tuples, iterators and generators: a plain name (whose old
# value each item replaces), unpacked pairs, the item kept on the stack, an iterator already
# used up, and a generator after a list loop in the same function.
def walk(seq):
    last = "start"
    seen = []
    for last in seq:
        seen.append(last)
    return last, seen


print(walk([1, "two", (3,), [4]]))
print(walk(("a", "b")))
print(walk([]))
it = iter([5, 6, 7])
next(it)
print(walk(it), walk(it))


def pairs(rows):
    total = 0
    names = []
    for name, n in rows:
        names.append(name)
        total += n
    return names, total


print(pairs([("x", 1), ["y", 2], ("z", 3)]))
try:
    pairs([("x", 1), ("y",)])
except ValueError as e:
    print("ValueError", e)


def multiples(seq):
    for j in seq:
        if j % 4 == 0:
            yield j


def mixed(n):
    out = []
    for x in [i * 2 for i in range(n)]:
        out.append(x)
    for y in multiples(out):
        if y >= 0:
            out.append(-y - 4)
    return out


print(mixed(5))
nested = [[1, 2], [3], []]
print([x for row in nested for x in row])
big = [10**20, 10**20 + 1]
print(walk(big))
