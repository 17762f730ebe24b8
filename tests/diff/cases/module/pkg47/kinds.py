# Module globals of each kind, for dir() of a module.
import math

K = 1
a = [K]


def f():
    return K


def _hidden(x=K):
    return x


class C:
    def m(self):
        return 2


g = lambda: 0
