# The exception a handler caught is the handled one only until its block ends: then the one
# handled before it (or none) is reported again, however the block is left.
import sys


def now():
    e = sys.exception()
    info = sys.exc_info()
    assert info[1] is e and (e is None or info[0] is type(e))
    return 'None' if e is None else type(e).__name__ + ':' + str(e.args[0])


try:
    raise KeyError('k')
except KeyError:
    pass
print('after', sys.exc_info(), sys.exception())

try:
    raise ValueError('outer')
except ValueError:
    try:
        raise TypeError('inner')
    except TypeError:
        print('inner', now())
    print('back', now())
    try:
        raise IndexError('caught inside')
    except IndexError:
        pass
    print('still', now())
print('out', now())

# An exception leaving a handler for an outer handler of the same function.
try:
    try:
        raise KeyError('a')
    except KeyError:
        raise ValueError('b')
except ValueError:
    print('outer handler', now())
print('out', now())

# A nested try inside the handler catches what the handler raises.
try:
    raise KeyError('a')
except KeyError:
    try:
        try:
            raise OSError('b')
        except OSError:
            raise ValueError('c')
    except ValueError:
        print('caught in handler', now())
    print('handler again', now())
print('out', now())


def returns_from_handler():
    try:
        raise KeyError('r')
    except KeyError:
        return now()


print('returned', returns_from_handler(), now())


def loop_exits():
    seen = []
    for i in range(3):
        try:
            raise ValueError(i)
        except ValueError:
            if i == 0:
                continue
            seen.append(now())
            break
    seen.append(now())
    while True:
        try:
            raise KeyError('w')
        except KeyError:
            try:
                break
            finally:
                seen.append('finally ' + now())
    seen.append(now())
    return seen


print('loops', loop_exits())


def finally_paths():
    seen = []
    try:
        try:
            raise KeyError('f')
        finally:
            seen.append('in finally ' + now())
    except KeyError:
        seen.append('caught ' + now())
    seen.append(now())
    for i in range(2):
        try:
            raise ValueError('swallowed')
        finally:
            seen.append('finally ' + now())
            continue
    seen.append(now())
    return seen


print('finally', finally_paths())


def bare_raise_after_nested():
    try:
        raise KeyError('first')
    except KeyError:
        try:
            raise ValueError('second')
        except ValueError:
            pass
        print('before raise', now())
        raise


try:
    bare_raise_after_nested()
except KeyError as e:
    print('re-raised', repr(e), now())
print('out', now())


class Quiet:
    def __enter__(self):
        return self

    def __exit__(self, t, v, tb):
        print('exit sees', now())
        return True


with Quiet():
    raise RuntimeError('w')
print('after with', now())


def gen():
    try:
        raise KeyError('g')
    except KeyError:
        yield now()
        yield now()
    yield now()


g = gen()
print('gen', next(g), now())
try:
    raise ValueError('caller')
except ValueError:
    print('gen', next(g), now())
print('gen', next(g), now())
print('gen for', [x for x in gen()], now())


def gen_in_loop():
    for i in range(2):
        try:
            raise IndexError(i)
        except IndexError:
            yield now()
        yield now()


for item in gen_in_loop():
    print('loop item', item, now())


def deep(n):
    if n == 0:
        try:
            raise ValueError('deep')
        except ValueError:
            raise KeyError('up')
    return deep(n - 1)


for _ in range(2):
    try:
        deep(3)
    except KeyError:
        print('deep', now())
    print('deep after', now())


# A generator dropped while it waits inside a handler gives nothing back to its dropper.
g = gen()
next(g)
del g
print('dropped', now())


def gen_raises():
    try:
        raise KeyError('in gen')
    except KeyError:
        yield now()
        raise ValueError('out of gen')


g = gen_raises()
try:
    raise OSError('caller')
except OSError:
    print('gen raise', next(g), now())
    try:
        next(g)
    except ValueError:
        print('caught from gen', now())
    print('caller handler', now())
print('out', now())


# A call that is the last instruction of a handler: the callee still runs inside the block.
def report() -> None:
    print('called last', now())


try:
    raise KeyError('last')
except:
    report()
print('out', now())


def top_of_loop():
    seen = []
    for i in range(2):
        seen.append(now())
        try:
            raise ValueError(i)
        except ValueError:
            pass
    seen.append(now())
    return seen


print('top of loop', top_of_loop())

try:
    raise KeyError('key')
except KeyError:
    print('sorted', sorted([2, 1], key=lambda x: now()))
print('out', now())
