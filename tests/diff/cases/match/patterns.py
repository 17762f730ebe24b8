# Every kind of pattern: literals, singletons, sequences with and without a star, mappings
# with a rest, classes by position and keyword, or, as and the wildcard; guards.


class Point:
    __match_args__ = ("x", "y")

    def __init__(self, x, y):
        self.x = x
        self.y = y


def describe(v):
    match v:
        case 0:
            return "zero"
        case True:
            return "true"
        case None:
            return "none"
        case "a" | "b":
            return "a or b"
        case [1, *rest, 2]:
            return f"1..2 with {rest}"
        case [x, y, *_] if x == y:
            return f"starts twice with {x}"
        case (first, [inner, _]):
            return f"pair {first} around {inner}"
        case {"kind": "circle", "r": r, **others}:
            return f"circle {r} {sorted(others)}"
        case {"kind": kind}:
            return f"kind {kind}"
        case Point(x=0, y=0):
            return "origin"
        case Point(0, y):
            return f"on the y axis at {y}"
        case Point(x, y) as p if x == y:
            return f"diagonal {p.x}"
        case int(n) if n > 100:
            return f"big {n}"
        case int() | float():
            return "number"
        case str(s):
            return f"text {s!r}"
        case []:
            return "empty"
        case _:
            return "other"


values = [0, True, None, "a", "b", [1, 2], [1, 5, 6, 2], [3, 3, 9], (7, [8, 9]),
          {"kind": "circle", "r": 2, "z": 1, "a": 0}, {"kind": "square"}, Point(0, 0),
          Point(0, 5), Point(4, 4), Point(1, 2), 500, 7, 2.5, "zz", [], (), {1, 2}]
for v in values:
    print(describe(v))
