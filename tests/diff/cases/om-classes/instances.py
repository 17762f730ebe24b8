# Instance creation: __init__, __new__, builtin-type subclasses and exception classes.
class C:
    pass


c = C()
try:
    C(1)
except TypeError as e:
    print(e)


class Point:
    def __init__(self, x, y=0):
        self.x = x
        self.y = y


p = Point(3, y=4)
print(p.x, p.y, sorted(vars(p)))


class Odd:
    def __new__(cls, *args):
        return 42

    def __init__(self, *args):
        print("never")


print(Odd(1))


class Items(list):
    def __init__(self, items):
        super().__init__(items)
        self.count = len(items)


i = Items([1, 2, 3])
print(len(i), i[1], i.count, sum(i))


class Name(str):
    pass


n = Name("abc")
print(n.upper(), len(n), n + "d", isinstance(n, str))


class MyError(ValueError):
    pass


try:
    raise MyError("bad", 2)
except ValueError as e:
    print(type(e).__name__, e.args)
print(issubclass(MyError, ValueError), issubclass(MyError, KeyError), isinstance(MyError(), Exception))
