# Keyword arguments to builtins and to methods of builtin values, beside the positional ones,
# and their errors.
words = ["泵", "bb", "a", "阀门", "ccc"]
print(sorted(words, key=len), sorted(words, key=len, reverse=True), sorted(words, reverse=True))
print(min(words, key=len), max([], default="空"), max(words, key=lambda w: (len(w), w)))
print(list(enumerate(words, start=1)), int("ff", base=16), int("0o17", base=0))
print("a", "b", sep="-", end="|\n")
print(*words, sep=", ")
print("a,b,,c".split(sep=","), "a b c d".split(maxsplit=2), "a,b,c".rsplit(",", maxsplit=1))
print("{name}={v:>6.2f} {0}".format("零", name="温度", v=25.456), "{a}{b}{a}".format(b=2, a=1))
print("Ab".encode(encoding="utf-8", errors="strict"))
items = [3, 1, 2]
items.sort(key=lambda x: -x)
print(items, items.sort(reverse=True), items)
print(dict(a=1, b="二"), dict({"x": 0}, y=1), str(dict(z=[1])))
d = {}
print(d.setdefault("k", []), d)
split = "a-b-c".split
print(split(sep="-", maxsplit=1), split("-"))
fmt = "{b}:{a}".format
print(fmt(a=1, b=2), fmt(**{"a": "甲", "b": "乙"}))
opts = {"sep": "+", "end": "\n"}
print(1, 2, **opts)
print(sorted(words, **{"key": len}))
for call in [lambda: "{a}".format(b=1), lambda: [].sort(key=1, reverse=False) or [1, 2].sort(key=1),
             lambda: "x".encode(encoding="不存在")]:
    try:
        print(call())
    except (TypeError, KeyError, LookupError) as e:
        print(type(e).__name__, e)


# One site meeting builtins and script functions in turn, with more keywords than a few.
def own_sorted(xs, key=None, reverse=False):
    return ["own"] + sorted(xs, key=key, reverse=reverse)


for fn in (sorted, own_sorted, sorted, own_sorted):
    print([fn(words, reverse=r, key=len) for r in (False, True)])
for make in (dict, lambda **kw: sorted(kw.items()), dict):
    print(make(a=1, b=2, c=3, 泵=4, e=5, f=6), make(z=0, **{"y": 1, "x": 2, "w": 3, "v": 4}))
for fn in (int, float, int):
    try:
        print(fn("12", bas=10))
    except TypeError as e:
        print(type(e).__name__)
