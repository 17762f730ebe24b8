# type(x) compared by identity with the builtin types, as code that dispatches on an argument's
# exact type does: every builtin kind, bool beside int, big integers and subclasses.


class MyInt(int):
    pass


class MyStr(str):
    pass


class Box:
    pass


kinds = [int, bool, float, str, list, tuple, dict, set, bytes, bytearray, MyInt, MyStr, Box]
values = [0, 7, 10**40, -10**40, True, False, 1.5, "s", "", "中", [1], (), {}, {1}, b"b", bytearray(b"x"),
          None, MyInt(3), MyStr("m"), Box(), frozenset(), range(2)]
for i, v in enumerate(values):
    row = [k.__name__ for k in kinds if type(v) is k]
    print(i, row, type(v) is not int, type(v) == type(v), type(v) is type(None))


def kind_of(value):
    if type(value) is str:
        return "text"
    elif type(value) is int:
        return "integer"
    elif type(value) is bool:
        return "flag"
    return "other"


print([kind_of(v) for v in values])
