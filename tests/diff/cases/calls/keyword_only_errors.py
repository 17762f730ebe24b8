# A keyword-only parameter left unfilled: the TypeError names the function by its qualified
# name, whichever way it is called (directly, as a method, a lambda, a nested function, through
# a list, with an empty ** mapping).
def required(a, *, must):
    return a, must


class K:
    def m(self, *, must):
        return must


def outer():
    def inner(*, must):
        return must

    return inner


fns = [required, K().m, lambda *, must: must, outer()]
empty = {}
for thunk in (
    lambda: required(1),
    lambda: K().m(),
    lambda: fns[0](1),
    lambda: fns[1](),
    lambda: fns[2](),
    lambda: fns[3](),
    lambda: required(1, **empty),
):
    try:
        thunk()
    except TypeError as e:
        print(e)
