# `in` and `not in` of strs, small ints and builtin classes and functions among the items of
# tuples and lists: numbers equal across int, float and bool, big ints, None, nested tuples,
# str subclasses, items whose __eq__ answers, NaN, and lists changed between searches.
class Text(str):
    pass


class Any:
    def __eq__(self, other):
        return other == "任意"

    __hash__ = None


nan = float("nan")
cases = [
    ("a", ("b", "a")), ("泵", ("泵站", "阀")), ("", ()), ("x", ("x",)), ("a", (1, None, 2.5, "a")),
    (1, (1.0,)), (1, (True,)), (0, (False, None)), (True, (1,)), (1.0, (1,)), (2, (1, 2, 3)),
    (7, (1, 2, 3)), (-5, (None, "x", -5)), (2 ** 70, (2 ** 70,)), (5, (2 ** 70, 5)),
    (3, (2 ** 70,)), (None, (0, None)), (None, (0, "")), ((1, 2), ((1, 2), 3)), ("a", (("a",),)),
    (Text("a"), ("a",)), ("a", (Text("a"),)), ("任意", (Any(),)), ("别的", (Any(), "别的")),
    (nan, (float("nan"),)), (str, (int, float, str)), (str, (int, float)),
    (bytes, (str, None, 1)), (len, (print, len)), (len, (print,)), (int, (1, "int")),
    (dict, [list, dict]), ("k", ["a", "k"]), (4, [1, 2, 3]),
]
print([item in seq for item, seq in cases])
print([item not in seq for item, seq in cases])
print([item in list(seq) for item, seq in cases])
values = [1, "a", None, 2.5, [1], (2,), {}, True, b"b", "长"]
print([type(v) in (str, bytes, bytearray, float, complex, bool, int) for v in values])
names = ["a", "b"]
print("c" in names)
names.append("c")
print("c" in names, "c" not in names)
names[0] = 3
print(3 in names, 3.0 in names, "a" in names)
