# Assigning an exception's args: builtin and script classes, any iterable, a non-iterable, a
# property of the same name, and the text that follows the new arguments.
e = ValueError(1, 2)
print(e.args is e.args, e.args)
try:
    e.args = ("x",)
    print("set", e.args, str(e))
except AttributeError as x:
    print("AttributeError", x)
class C(Exception):
    pass
c = C(1)
c.args = (5, 6)
print(c.args, str(c), repr(c))
c.args = [7]
print(c.args, str(c))
e = KeyError("k")
e.args = iter([1, 2])
print(e.args, str(e), repr(e))
try:
    e.args = 5
except TypeError as x:
    print("TypeError", x)
print(e.args)
class P(Exception):
    @property
    def args(self):
        return ("p",)
    @args.setter
    def args(self, v):
        print("setter", v)
p = P(1)
p.args = (9,)
print(p.args)
e2 = ValueError()
e2.args = ()
print(repr(e2), str(e2) == "")
try:
    raise ValueError("a")
except ValueError as x:
    x.args = ("changed",)
    err = x
print(err)
