# pprint's ordering of dict keys: keys of one type in their natural order, numbers of mixed
# kinds, tuples as keys, nested dicts at several widths, and sort_dicts=False.
import pprint

data = {"泵b": 1, "a": [3, 2], "泵a": {"z": 1, "b": (1, 2)}, "c": (3, 1, 2)}
print(pprint.pformat(data))
print(pprint.pformat(data, width=20))
print(pprint.pformat(data, sort_dicts=False, width=30))
print(pprint.pformat({3: "c", 1.5: "b", -2: "a", True: "t", 2 ** 70: "big"}))
print(pprint.pformat({(2, "b"): 1, (1, "z"): 2, (2, "a"): 3, (): 4}))
print(pprint.pformat([{"k%02d" % i: i for i in range(12, 0, -1)}], width=60, compact=True))
print(pprint.saferepr({"y": {"b": 2, "a": 1}, "x": [{"d": 4, "c": 3}]}))
