# The copy module's names beyond copy() and deepcopy(): its error class and replace().


class Error(Exception):
    pass


error = Error


def replace(obj, /, **changes):
    func = getattr(type(obj), "__replace__", None)
    if func is None:
        raise TypeError("replace() does not support " + type(obj).__name__ + " objects")
    return func(obj, **changes)
