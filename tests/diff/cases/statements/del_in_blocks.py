# A del that may have run leaves its name unbound after the block: reading it raises
# UnboundLocalError, never yields a value; a name the block assigns again stays readable.


def show(f, *args):
    try:
        print(f.__name__, f(*args))
    except NameError as e:
        print(f.__name__, type(e).__name__, e)


def parameter(x):
    del x
    return x


def for_body(n):
    x = 1
    for i in range(n):
        del x
    return x


def for_body_reassigned(n):
    x = 1
    for i in range(n):
        del x
        x = i
        if i:
            continue
    return x


def while_body():
    x = 1
    n = 0
    while n < 2:
        n += 1
        if n == 2:
            del x
    return x


def try_finally():
    x = 1
    try:
        del x
    finally:
        pass
    return x


def try_clause_after_del():
    x = 1
    try:
        del x
        int("no")
        x = 2
    except ValueError:
        pass
    return x


def finally_deletes():
    x = 1
    try:
        y = 2
    finally:
        del x
    return y, x


def finally_assigns():
    try:
        y = 1
    finally:
        z = 2
    return y + z


class Quiet:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return True


def with_swallowed():
    x = 1
    with Quiet():
        del x
        int("no")
        x = 2
    return x


def captured():
    x = 1
    def inner():
        return x
    del x
    return inner()


for f, args in ((parameter, (1,)), (for_body, (0,)), (for_body, (2,)), (for_body_reassigned, (3,)),
                (while_body, ()), (try_finally, ()), (try_clause_after_del, ()), (finally_deletes, ()),
                (finally_assigns, ()), (with_swallowed, ()), (captured, ())):
    show(f, *args)
