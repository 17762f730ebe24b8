# Tuples of constants built again and again, also where a branch joins in the middle of their
# items (the words below the join differ from the constants), in either order of first use.
def pick(c, a):
    return (a if c else None, None)


def pick_late(c, a):
    return (None, a if c else True, False)


def shapes(k):
    if k == 0:
        return (True, False, None)
    if k == 1:
        return ("x", 1.5, None, -7, b"b")
    return ()


def first_else(n):
    return [pick(i % 3 == 2, i) for i in range(n)]


def first_then(n):
    return [pick(i % 3 != 2, str(i)) for i in range(n)]


print(first_else(7), first_then(7))
print([pick_late(i % 2, i) for i in range(5)])
print([shapes(k % 3) for k in range(7)])
print([(1, 2, 3, 4, 5, 6, 7, 8, 9)[k] for k in range(9)])
print(sum(len((None, None)) for _ in range(1000)), (None, None) == (None, None))
for t in [(None, 0), (0, None)] * 2:
    a, b = t
    print(a, b, t == (None, 0))
