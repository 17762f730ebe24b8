# An object with __index__ stands for an integer as the index of a read from a str, list or
# tuple; slice bounds, range arguments, list.insert and list.pop positions and item stores
# take integers only.


class I:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


xs = [10, 20, 30, 40]
print(xs[I(1)], xs[I(-1)], "abc"[I(2)], (1, 2)[I(0)], int(I(7)))


def store():
    ys = list(xs)
    ys[I(1)] = 5
    return ys


def delete():
    ys = list(xs)
    del ys[I(1)]
    return ys


tries = [("slice", lambda: xs[I(1):I(3)]), ("text slice", lambda: "abcd"[I(1):]),
         ("step", lambda: xs[::I(2)]), ("range", lambda: list(range(I(3)))),
         ("insert", lambda: list(xs).insert(I(0), 5)), ("pop", lambda: list(xs).pop(I(1))),
         ("store", store), ("delete", delete)]
for name, f in tries:
    try:
        print(name, f())
    except TypeError as e:
        print(name, "TypeError", e)
