# Functions with *args and/or **kwargs called with positional arguments only: every mix of
# plain, defaulted and starred parameters, fresh tuples and dicts per call, the errors for
# too few and too many arguments, and the shapes with keyword-only or positional-only
# parameters beside the stars.
def both(*args, **kwargs):
    return args, kwargs


def lead(a, b=2, *args, **kwargs):
    return a, b, args, kwargs


def rest(a, b=2, c=3, *args):
    return a, b, c, args


def only_kw(a, **kwargs):
    kwargs["seen"] = a
    return kwargs


def kwonly(a, *args, k=7, **kwargs):
    return a, args, k, kwargs


def posonly(a, /, b, *args, **kwargs):
    return a, b, args, kwargs


print(both(), both(1), both(1, "x", None))
print(lead(1), lead(1, 5), lead(1, 5, 6, 7))
print(rest(1), rest(1, 9), rest(1, 9, 8), rest(1, 9, 8, 7, 6))
print(only_kw(1), only_kw(2), kwonly(1), kwonly(1, 2, 3), posonly(1, 2), posonly(1, 2, 3))
first = both(1)[1]
first["x"] = 1
print(both(1)[1], both(2)[0] is both(2)[0], lead(1)[3] is lead(1)[3])

for f, args in ((lead, ()), (rest, ()), (only_kw, ()), (only_kw, (1, 2)), (kwonly, ()), (posonly, (1,))):
    try:
        f(*args)
    except TypeError:
        print("TypeError", f.__name__, len(args))


def wraps(fn):
    def wrapper(*args, **kwargs):
        return fn(*args, **kwargs)
    return wrapper


@wraps
def add(x, y=10):
    return x + y


print(add(1), add(1, 2), add(x=3), add(4, y=5), [add(i) for i in range(3)])


class Fields:
    def __init__(self, *args, **kwargs):
        self.args = args
        self.kwargs = kwargs


f = Fields(1, 2)
print(f.args, f.kwargs, Fields().args, Fields(a=1).kwargs)
