# A generator's return value travels with StopIteration; returning None gives no arguments.
def seven():
    yield 1
    return 7


g = seven()
print(next(g))
try:
    next(g)
except StopIteration as e:
    print("stop", e.args)
try:
    next(g)
except StopIteration as e:
    print("again", e.args)


def nothing():
    yield 1


g = nothing()
next(g)
try:
    next(g)
except StopIteration as e:
    print("none", e.args)
print(list(seven()), sum(seven()))
