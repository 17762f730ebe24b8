# Keyword calls of functions with keyword-only parameters, *args and **kwargs: the same
# function called often and in different shapes, methods, class calls, and functions made
# afresh by each evaluation of their def.
def soon(callback, *args, context=None):
    return (callback, args, context)


def done(fn, *, context=None, order=1):
    return (fn, context, order)


def spill(a, b=2, *rest, key="k", **extra):
    return (a, b, rest, key, sorted(extra.items()))


def shapes():
    for i in range(3):
        print(soon(i), soon(i, i + 1), soon(i, context="c"), soon(i, 1, 2, context=i))
        print(done(i), done(i, order=5), done(i, order=i, context="x"), done(fn=i))
        print(spill(i), spill(i, key="z"), spill(i, 3, 4, 5, q=1, key=None, p=2))


def errors():
    calls = [
        lambda: done(1, 2),
        lambda: done(1, contxt=3),
        lambda: done(1, fn=2),
        lambda: soon(context=1),
        lambda: spill(1, a=2),
    ]
    for call in calls:
        try:
            call()
        except TypeError:
            print("TypeError")


def maker(default):
    def inner(x, *, scale=default, shift=0):
        return x * scale + shift
    return inner


def fresh_functions():
    made = [maker(k) for k in range(4)]
    print([f(2) for f in made], [f(2, shift=1) for f in made], [f(x=3, scale=10) for f in made])


class Loop:
    def __init__(self, name, *, debug=False):
        self.name = name
        self.debug = debug

    def call_soon(self, callback, *args, context=None):
        return (self.name, callback, args, context)


def methods():
    loop = Loop("a", debug=True)
    other = Loop(name="b")
    print(loop.debug, other.debug)
    for k in range(3):
        print(loop.call_soon(k), loop.call_soon(k, k, context="c"), other.call_soon(callback=k))
    bound = loop.call_soon
    print(bound(1, 2, context=3), bound(4))


shapes()
errors()
fresh_functions()
methods()
