# The generated __init__ with positional, keyword and mixed arguments: defaults and
# default_factory filled in order (each factory called once per instance), fields that are
# not init fields, keyword-only fields, __post_init__, and the errors for missing, extra,
# unknown and repeated arguments.
from dataclasses import dataclass, field

made = []


def factory():
    made.append(len(made))
    return list(made)


@dataclass
class R:
    a: int
    b: str = "b"
    c: float = 0.5
    d: list = field(default_factory=factory)
    e: int = field(default=9, init=False)


print(R(1), R(1, "x"), R(1, "x", 2.0), R(1, "x", 2.0, [7]), made)
print(R(a=2), R(3, c=4.0), R(d=[], a=5), R(*[6, "y"]), R(**{"a": 7, "b": "z"}))


@dataclass
class K:
    x: int
    y: int = field(default=0, kw_only=True)

    def __post_init__(self):
        self.total = self.x + self.y


k = K(1, y=2)
print(k, k.total, K(4).total)


@dataclass
class Empty:
    pass


print(Empty(), Empty() == Empty())
cases = (lambda: R(), lambda: R(1, "x", 2.0, [], 5), lambda: R(1, a=2), lambda: R(1, f=3), lambda: R(1, e=3),
         lambda: K(1, 2), lambda: K(), lambda: Empty(1))
for case in cases:
    try:
        case()
        print("no error")
    except TypeError as e:
        print("TypeError")
