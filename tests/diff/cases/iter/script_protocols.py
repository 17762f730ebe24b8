# Iterators and containers written as classes: what a for loop, next() and subscripts do when
# __next__, __getitem__ and __setitem__ are plain methods — the end of the loop, errors on
# either side, a method replaced while a loop runs, and the values the statements leave;
# __iter__ returning another object, raising, and replaced.
class Count:
    def __init__(self, n, value=None):
        self.i = 0
        self.n = n
        self.value = value

    def __iter__(self):
        return self

    def __next__(self):
        if self.i >= self.n:
            raise StopIteration(self.value)
        self.i += 1
        return self.i


class Doubled:
    # StopIteration comes from a builtin iterator, one call further down.
    def __init__(self, items):
        self.it = iter(items)

    def __iter__(self):
        return self

    def take(self):
        return next(self.it)

    def __next__(self):
        return self.take() * 2


class Failing:
    def __init__(self, after):
        self.left = after

    def __iter__(self):
        return self

    def __next__(self):
        if self.left == 0:
            raise ValueError("no more items")
        self.left -= 1
        return self.left


class Guarded:
    # The method catches its own StopIteration and ends with one of its own.
    def __init__(self, items):
        self.items = list(items)

    def __iter__(self):
        return self

    def __next__(self):
        try:
            return self.items.pop(0)
        except IndexError:
            raise StopIteration
        finally:
            self.touched = True


def stop(self):
    raise StopIteration


def totals():
    t = 0
    for v in Count(5, "ignored"):
        t += v
    print("sum", t, list(Count(3)), [v * v for v in Count(4)])
    print("doubled", list(Doubled([1, 2, 3])), sum(Doubled(range(4))))
    print("guarded", [v for v in Guarded("abc")])
    for v in Count(100):
        if v == 4:
            break
    else:
        print("not reached")
    print("broke at", v)
    for v in Count(2):
        pass
    else:
        print("else after", v)
    seen = []
    try:
        for v in Failing(3):
            seen.append(v)
    except ValueError as e:
        print("caught", e, seen)
    try:
        for v in Count(3):
            if v == 2:
                raise StopIteration("from the body")
    except StopIteration as e:
        print("body raised", e.args)
    pairs = [(a, b) for a in Count(3) for b in Count(a)]
    print(pairs)


def nested_value():
    c = Count(1, "done")
    print(next(c), next(c, "default"))
    try:
        next(c)
    except StopIteration as e:
        print("value", e.value, e.args)
    print([next(Count(2, "x")) for _ in range(3)], next(Count(0), "empty"))


def next_in_generator(it):
    yield next(it)
    yield next(it)


def generators():
    print(list(next_in_generator(Doubled("ab"))), list(next_in_generator(Count(2))))


class Later(Count):
    pass


def replaced_while_looping():
    out = []
    for v in Later(10):
        out.append(v)
        if v == 3:
            Later.__next__ = stop
    print("replaced", out)
    del Later.__next__
    print("restored", list(Later(2)))


class Other:
    def __next__(self):
        raise StopIteration


def class_changed_while_looping():
    it = Count(10)
    out = []
    for v in it:
        out.append(v)
        if v == 2:
            it.__class__ = Other
    print("class changed", out)


class Table:
    def __init__(self):
        self.cells = {}

    def __getitem__(self, key):
        if key == "missing":
            raise KeyError(key)
        if isinstance(key, tuple):
            return sum(key)
        return self.cells.get(key, 0)

    def __setitem__(self, key, value):
        if value is None:
            raise TypeError("no None cells")
        self.cells[key] = value
        return "ignored"


def subscripts():
    t = Table()
    t["a"] = 1
    t["a"] += 5
    for i in range(3):
        t[i] = t[i] + i
    print(t["a"], t[2], t[1, 2, 3], t["nothing"])
    try:
        t["missing"]
    except KeyError as e:
        print("KeyError", e)
    try:
        t["b"] = None
    except TypeError as e:
        print("TypeError", e, "b" in t.cells)
    print(t.__setitem__("c", 7), t["c"])
    t["x"] = t["y"] = 4
    print(t["x"], t["y"])
    Table.__getitem__ = lambda self, key: ("patched", key)
    print(t["a"])


class Bag:
    def __init__(self, *items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


class NoIter:
    def __iter__(self):
        raise ValueError("cannot iterate")


def iterables():
    t = 0
    for i in range(3):
        for v in Bag(1, 2, 3):
            t += v
    a, b = Bag("x", "y")
    print("bag", t, a, b, sorted(Bag(3, 1, 2)), [v for v in Bag()], *Bag(4, 5))
    try:
        for v in NoIter():
            pass
    except ValueError as e:
        print("caught", e)
    Bag.__iter__ = lambda self: iter(self.items[::-1])
    print("reversed", list(Bag(1, 2, 3)), [v for v in Bag(1, 2)])


totals()
iterables()
nested_value()
generators()
replaced_while_looping()
class_changed_while_looping()
subscripts()
c = Count(0, "the end")
next(c)
