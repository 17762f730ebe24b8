# min and max over items whose class orders them: which item wins among equal ones, how many
# comparisons run (one per further item), the reflected method, and errors from the methods.
from decimal import Decimal


class K:
    calls = 0

    def __init__(self, v, tag):
        self.v = v
        self.tag = tag

    def __lt__(self, other):
        K.calls += 1
        return self.v < other.v

    def __repr__(self):
        return f"K({self.v}{self.tag})"


ks = [K(v, "abcdefghijklm"[i]) for i, v in enumerate([3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 9, 1])]
K.calls = 0
print(min(ks), K.calls)
K.calls = 0
print(max(ks), K.calls)
print(min(ks[0], ks[1], ks[3]), max(ks[4], ks[5], ks[11]), max([ks[2]]), min(iter(ks)))
print(max(ks, default=None), min([], default="empty"))


class G:
    # Only __gt__: every `<` the builtins ask is answered by the other item's reflected method.
    def __init__(self, v):
        self.v = v

    def __gt__(self, other):
        return self.v > other.v

    def __repr__(self):
        return f"G({self.v})"


gs = [G(4), G(7), G(1), G(7), G(0)]
print(min(gs), max(gs), gs.index(max(gs)))


class Truthy:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        # A result that is not a bool counts by its truth.
        return [1] if self.v < other.v else []

    def __repr__(self):
        return f"T({self.v})"


print(min([Truthy(5), Truthy(2), Truthy(8)]), max([Truthy(5), Truthy(2), Truthy(8)]))


class Bad:
    def __lt__(self, other):
        raise ValueError("no order")


try:
    max([Bad(), Bad()])
except ValueError as e:
    print("ValueError", e)
try:
    min([K(1, "x"), 3])
except TypeError as e:
    print("TypeError", e)
try:
    max([3, K(1, "x")])
except TypeError as e:
    print("TypeError", e)

ds = [Decimal("1.0"), Decimal("1.00"), Decimal(1), Decimal("-0.5"), Decimal("0.99")]
print(max(ds), min(ds), max(ds[3:]), min(reversed(ds)))
vals = [Decimal(i % 17) / 7 for i in range(300)]
print(max(vals), min(vals), max(vals) == sorted(vals)[-1], min(vals) == sorted(vals)[0])
