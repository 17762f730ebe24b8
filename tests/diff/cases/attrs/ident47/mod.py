def a(x=[]):
    return x


b = a


class K:
    x = [1]

    def meth(self):
        return self


items = [1, 2]


def call_through():
    return b.note
