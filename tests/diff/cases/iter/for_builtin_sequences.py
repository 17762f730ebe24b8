# for loops over exact lists, tuples and ranges and over their subclasses: a list that grows
# or shrinks while it is walked, a loop left early and entered again, nested loops over one
# list, an iterator taken from the same sequence by hand, and a generator over a list.
class L(list):
    def __iter__(self):
        print("own iter")
        return iter([9])


class T(tuple):
    pass


def walk(xs):
    out = []
    for x in xs:
        out.append(x)
    return out


xs = [1, 2, 3]
seen = []
for x in xs:
    seen.append(x)
    if x < 3:
        xs.append(x + 10)
print(seen, xs)
ys = [1, 2, 3, 4, 5]
for y in ys:
    ys.remove(y)
print(ys)
print(walk((1, "a", None)), walk(range(2, 11, 3)), walk(range(5, 0, -2)), walk([]), walk(()))
print(walk(L([1, 2])), walk(T((4, 5))))
pairs = []
zs = [1, 2]
for a in zs:
    for b in zs:
        pairs.append((a, b))
print(pairs)
for k in range(3):
    for v in [k, k + 1, k + 2]:
        if v > k:
            break
    print(k, v)
it = iter(xs)
next(it)
print(list(it), [x * 2 for x in (1, 2)], sum(x for x in [1, 2, 3]))
try:
    for q in 5:
        pass
except TypeError as e:
    print(e)


# The same loop run again and again: over other lists, inside recursion and inside a
# generator that yields from the middle of it.
def nested(depth, xs):
    out = []
    for x in xs:
        out.append(x)
        if depth and x == xs[0]:
            out.append(nested(depth - 1, xs[::-1]))
    return out


def chunks(rows):
    for row in rows:
        for cell in row:
            yield cell
        yield "|"


print(nested(2, [1, 2, 3]))
print(list(chunks([[1, 2], (3,), range(4, 6), []])))
walked = []
for n in range(4):
    for x in [n] * n:
        walked.append(x)
    for x in (n, -n):
        walked.append(x)
print(walked)
