# isinstance() of script-class instances against builtin classes, at one call site over mixed
# values: plain instances, builtin subclasses (nested too), exceptions, and builtin values.
class Plain:
    pass


class MyList(list):
    pass


class MyDict(dict):
    pass


class Deeper(MyDict):
    pass


class MyStr(str):
    pass


class MyInt(int):
    pass


class Oops(ValueError):
    pass


values = [Plain(), MyList([1]), MyDict(a=1), Deeper(), MyStr("s"), MyInt(3), Oops("x"), [], {},
          "t", 4, 2.5, True, None, (1,), {1}, b"b", range(2)]
types = [object, list, dict, str, int, float, bool, tuple, set, bytes, range, Exception,
         ValueError, BaseException, type]
for i, v in enumerate(values):
    print(i, "".join("1" if isinstance(v, t) else "0" for t in types),
          isinstance(v, (list, dict)), isinstance(v, (Plain, str)))
