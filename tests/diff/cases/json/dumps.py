import json

data = {"name": "泵站 1", "values": [1, -2, 3.5, 1e16, -0.0, 1.0, 0.1], "ok": True, "none": None,
        "nested": {"empty_list": [], "empty_dict": {}, "tuple": (1, 2)}, "emoji": "😀 é \x7f",
        "big": 2 ** 100, "neg_big": -(10 ** 25), "escapes": "\"\\/\b\f\n\r\t\x1b\x00"}
print(json.dumps(data))
print(json.dumps(data, ensure_ascii=False))
print(json.dumps(data, indent=2))
print(json.dumps(data, indent=0))
print(json.dumps(data, indent="\t", sort_keys=True))
print(json.dumps(data, indent="--", ensure_ascii=False, sort_keys=True))
print(json.dumps(data, indent=True))
print(json.dumps([float("nan"), float("inf"), -float("inf")]))
print(json.dumps({"b": 1, "a": 2, "B": 3, "é": 4, "ab": 5}, sort_keys=True))
print(json.dumps({1: "int", 1.5: "float", True: "bool", None: "none", 10 ** 20: "big"}))
print(json.dumps("中文"), json.dumps("中文", ensure_ascii=False), json.dumps(""))
print(json.dumps([[], {}, [[]], [{}]], indent=2))
print(json.dumps({"a": [1, {"b": [2, 3]}], "c": {}}, indent=3))
print(json.dumps(12345678901234567890123456789), json.dumps(-5), json.dumps(True), json.dumps(None))
print(json.dumps([1.5, 2.25e-7, 123456789.125, 1e300, 5e-324]))
print(json.dumps({"k": "v"}, sort_keys=False, ensure_ascii=True, indent=None))
print(json.dumps(set([3]), default=list), json.dumps([b"x"], default=repr))


class Point:
    def __init__(self, x, y):
        self.x = x
        self.y = y


def encode_point(p):
    if isinstance(p, Point):
        return {"x": p.x, "y": p.y}
    raise TypeError("no")


print(json.dumps([Point(1, 2), Point(3, 4)], default=encode_point))
nested = 1
for i in range(200):
    nested = [nested]
print(len(json.dumps(nested)))
for bad in [{1, 2}, b"x", {(1, 2): 3}, [1, {"a": {2}}]]:
    try:
        json.dumps(bad)
    except TypeError as e:
        print("TypeError:", e)
try:
    json.dumps(Point(1, 2), default=encode_point)
    json.dumps(object(), default=encode_point)
except TypeError as e:
    print("from default:", e)


class S(str):
    pass


class L(list):
    pass


class D(dict):
    pass


class I(int):
    pass


print(json.dumps({S("k"): S("v"), "n": I(5), "l": L([1, 2]), "d": D(a=1)}))
