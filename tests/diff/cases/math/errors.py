# Domain and range errors of math that read the same as CPython's.
import math


def attempt(f, *args):
    try:
        print(f(*args))
    except (ValueError, OverflowError) as e:
        print(type(e).__name__, e)


attempt(math.exp, 1000)
attempt(math.exp, 709)
attempt(math.log, 0)
attempt(math.log, -1)
attempt(math.log10, 0)
attempt(math.log2, -0.5)
attempt(math.asin, 1.5)
attempt(math.acos, -2)
attempt(math.fmod, 1, 0)
attempt(math.sqrt, 10 ** 400)
