# pprint: dataclasses, bytes and bytearray, depth limits, compact lists, multi-line strings, tuple keys, indents and scalars.
import pprint
from dataclasses import dataclass, field
@dataclass
class Point:
    x: int
    y: int
    tags: list = field(default_factory=list)
pprint.pprint(Point(1, 2, ["a" * 30, "b" * 30, "c" * 30]))
pprint.pprint([Point(i, i * 2) for i in range(3)], width=30)
pprint.pprint(b"\x00\x01" * 50)
pprint.pprint(bytearray(b"abcd" * 30))
pprint.pprint(((1, 2), (3, (4, 5, (6, 7, (8, 9))))), depth=2)
pprint.pprint({"a": {"b": {"c": {"d": {"e": 1}}}}}, depth=3)
pprint.pprint([[1, 2, 3] * 5] * 3, compact=True, width=40)
pprint.pprint("short")
pprint.pprint(["line one\nline two\n" * 3], width=30)
pprint.pprint({(1, 2): "tuple key", (0, 5): "other", 3: "int"}.items() if False else {(1, 2): "t", (0, 5): "o"})
pprint.pprint(list(range(5)), indent=4, width=10)
pp = pprint.PrettyPrinter(indent=2, width=20)
print(pp.pformat({"key": ["v1", "v2", "v3"]}))
print(pprint.pformat([1.5, -0.0, float("inf"), None, True, 3j]))
