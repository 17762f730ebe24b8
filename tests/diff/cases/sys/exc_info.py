# sys.exc_info and sys.exception inside exception handlers.
import sys

print(sys.exc_info(), sys.exception())


class Custom(Exception):
    pass


def handled(exc):
    try:
        raise exc
    except Exception as e:
        t, v, tb = sys.exc_info()
        print(t.__name__, v is e, sys.exception() is e, str(v))


handled(ValueError("bad"))
handled(Custom("mine"))
handled(KeyError("k"))

try:
    {}["missing"]
except KeyError:
    print(sys.exc_info()[0] is KeyError, repr(sys.exception()))

try:
    sys.exit(3)
except SystemExit as e:
    print("SystemExit", e)
