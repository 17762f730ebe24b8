# A module that rebinds its own globals and functions while other modules read them.
LEVEL = 1


def bump():
    global LEVEL
    LEVEL = LEVEL + 1


def _first():
    return "first"


shape = _first


def _second():
    return "second"


def redefine():
    global shape
    shape = _second


def drop():
    global LEVEL
    del LEVEL
