# min, max and sorted over keys and tuples of plain numbers and texts, where the quick
# comparison answers, mixed with values it must leave to the object model.
nan = float("nan")


class Rev:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        return self.v > other.v

    def __repr__(self):
        return "Rev(%r)" % self.v


class Logged:
    asked = []

    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        Logged.asked.append("%r<%r" % (self.v, other.v))
        return self.v < other.v

    def __gt__(self, other):
        Logged.asked.append("%r>%r" % (self.v, other.v))
        return self.v > other.v


records = [(3, "c", 2.5), (1, "a", 7), (2, "b", 7.0), (1, "aa", -1), (5, "", 2.5)]
cases = [
    ("int keys", lambda: (max(records, key=lambda r: r[0]), min(records, key=lambda r: r[0]))),
    ("ties keep the first", lambda: (max(records, key=lambda r: r[2]), min(records, key=lambda r: r[2]))),
    ("text keys", lambda: (max(records, key=lambda r: r[1]), min(records, key=lambda r: r[1]))),
    ("chinese text", lambda: (max(["温度", "压力", "流量"], key=lambda s: s), min(["温度", "压力", "流量"], key=str))),
    ("bool keys", lambda: (max(range(6), key=lambda i: i % 3 == 1), min(range(6), key=lambda i: i > 2))),
    ("nan keys", lambda: (max([1, 2, 3], key=lambda i: nan if i == 2 else i), min([3, 2, 1], key=lambda i: nan if i == 3 else i))),
    ("big int keys", lambda: (max([1, 2, 3], key=lambda i: 10 ** 30 * i), min([1, 2, 3], key=lambda i: -(2 ** 70) * i))),
    ("script keys", lambda: (max([1, 5, 3], key=Rev), min([1, 5, 3], key=Rev))),
    ("mixed int and float", lambda: (max([1, 2, 3], key=lambda i: [2, 2.0, 1.5][i - 1]), min([0, 1], key=lambda i: [True, 1.0][i]))),
    ("tuples", lambda: sorted([(1, "b"), (1.0, "a"), (0, "z"), (1, "a", 0), (True, "")])),
    ("tuples with nan", lambda: [(1, nan) < (1, 2), (1, nan) > (1, 2), (nan, 1) < (2, 0)]),
    ("tuples of tuples", lambda: sorted([((2, "x"), 1), ((1, "y"), 2), ((2, "w"), 0)])),
    ("max of tuples", lambda: (max((p, i) for i, _, p in records), min((p, -i) for i, _, p in records))),
    ("list keys", lambda: sorted(records, key=lambda r: [r[2], r[1]])),
]
for name, case in cases:
    try:
        print(name, case())
    except TypeError as e:
        print(name, "TypeError", e)
for bad in (lambda: max([1, 2], key=lambda i: "a" if i == 1 else 1),
            lambda: min([1, 2], key=lambda i: (1, "a") if i == 1 else (1, 2)),
            lambda: sorted([(0, 1), (0, "1")])):
    try:
        print(bad())
    except TypeError as e:
        print("TypeError", e)

# max asks key > best and min key < best, each through its own special method.
print(max([2, 7, 1], key=Logged), min([2, 7, 1], key=Logged), Logged.asked)
