import json

# Random documents from a fixed-seed generator: each is written in several modes, read back,
# and compared; the printed texts are what the other side's dumps must equal, and the texts
# below (written by CPython's dumps with its other separators) are read by loads.
seed = 12345


def rand(n):
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed % n


pieces = ["a", "Z", "é", "中文", "😀", '"', "\\", "\n", "\t", "\x01", "/", " ", "\x7f", "ß", "∑"]


def text():
    t = ""
    for _ in range(rand(5)):
        t += pieces[rand(len(pieces))]
    return t


def number():
    kind = rand(4)
    if kind == 0:
        return rand(2000001) - 1000000
    if kind == 1:
        return (rand(1000) - 500) * 10 ** rand(30)
    if kind == 2:
        return (rand(2000001) - 1000000) / (rand(999) + 1)
    return rand(1000) * 2.0 ** (rand(200) - 100)


def value(depth):
    kind = rand(5 if depth > 3 else 7)
    if kind == 0:
        return [None, True, False][rand(3)]
    if kind in (1, 2):
        return number()
    if kind in (3, 4):
        return text()
    items = []
    for _ in range(rand(4)):
        items.append(value(depth + 1))
    if kind == 5:
        return items
    d = {}
    for item in items:
        key = text()
        d[key] = item
    return d


same = 0
for n in range(60):
    doc = value(0)
    for options in ({}, {"ensure_ascii": False}, {"indent": 2, "sort_keys": True}, {"indent": "\t"}):
        written = json.dumps(doc, **options)
        print(written)
        if json.loads(written) == doc:
            same += 1
print(same, "of", 240)

written_by_cpython = [
    '{"a":[1,2.5,"x"],"b":{"c":null}}',
    '[1e-07,1e+22,-0.0,123456789012345678901234567890]',
    '{"\\u4e2d": "\\ud83d\\ude00", "k": "\\u00e9\\n"}',
    '[\n    {\n        "deep": [\n            []\n        ]\n    }\n]',
]
for t in written_by_cpython:
    print(json.loads(t))
