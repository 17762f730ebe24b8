# A module whose attributes other modules read: plain functions, a function with defaults, a
# class and constants.
LIMIT = 10
names = ["a", "b"]


def plain(x):
    return x + 1


def with_default(x, step=2):
    return x + step


class Box:
    size = 3


def reader():
    return LIMIT
