NAME = __name__


def module_name():
    return __name__
