# any, all and filter test their items' truth without a class's __bool__ or __len__ (such an
# instance counts as true), while bool(), not and conditions call them.


class Flag:
    def __init__(self, on):
        self.on = on

    def __bool__(self):
        return self.on


class Sized:
    def __init__(self, n):
        self.n = n

    def __len__(self):
        return self.n


class NoneLong(list):
    def __len__(self):
        return 0


class Plain(list):
    pass


values = [Flag(False), Flag(True), Sized(0), Sized(2), NoneLong([1, 2]), Plain(), Plain([1])]
for v in values:
    name = type(v).__name__
    print(name, any([v]), all([v]), len(list(filter(None, [v]))),
          len(list(filter(lambda x: Flag(False), [v]))), bool(v), not v, "yes" if v else "no")
