import io
import sys
import traceback

def helper():
    try:
        raise KeyError('inner')
    except KeyError:
        return sys.exc_info()[0].__name__

def show():
    e = sys.exc_info()[1]
    return None if e is None else type(e).__name__ + ':' + str(e)

def nested_helpers(depth):
    if depth:
        return nested_helpers(depth - 1) + helper()
    return ''

try:
    raise ValueError('outer')
except ValueError:
    print(helper(), show())
    print(nested_helpers(3), show())
    buf = io.StringIO()
    print('x', file=buf)
    traceback.print_exc(file=buf)
    print(show(), traceback.format_exc().splitlines()[-1])
    print(buf.getvalue().splitlines()[-1])
    try:
        raise TypeError('second')
    except TypeError:
        print(show(), helper(), show())

def handles():
    try:
        raise IndexError('own')
    except IndexError:
        print(helper(), show())
        return show()

try:
    raise OSError('caller')
except OSError:
    print(handles(), show())
