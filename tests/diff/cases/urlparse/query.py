# Query strings: parsing random queries with and without blank values, and building them from
# dicts and pair lists, with doseq and safe.
import random
from urllib.parse import parse_qs, parse_qsl, urlencode

random.seed(5)
parts = ["a", "b", "=", "&", "&&", "+", "%20", "%2B", "%3D", "%26", "x=1", "=v", "k=", ";", "%C3%A9", "\u00e9", "%zz"]
for n in range(80):
    qs = "".join(random.choice(parts) for _ in range(random.randrange(0, 7)))
    print(repr(qs), parse_qsl(qs), parse_qsl(qs, keep_blank_values=True))
    print(" ", parse_qs(qs), parse_qs(qs, True))

print(parse_qsl("a=1&b=2&a=3"), parse_qs("a=1&b=2&a=3"))
print(parse_qsl("a=&b&&c=1"), parse_qsl("a=&b&&c=1", keep_blank_values=True))
print(parse_qsl("a=b=c"), parse_qsl("=x"), parse_qsl("a=1;b=2"), parse_qsl("x=%20+%2B"), parse_qs("k=%C3%A9"))

values = ["b c", "\u00e9", 1, None, 2.5, True, b"\x00\xff", "a&b=c", "/x", "~"]
for n in range(40):
    d = {}
    for _ in range(random.randrange(0, 4)):
        k = random.choice(["a", "k y", "\u00df", "z/"])
        d[k] = random.choice(values + [[1, "x y"], ("p", "q"), []])
    pairs = list(d.items())
    print(urlencode(d), urlencode(d, doseq=True), urlencode(pairs, safe="/"), urlencode(pairs, True, "/~"))

print(urlencode({"a": "b c", "d": "\u00e9"}), urlencode([("a", 1), ("b", None)]), urlencode({}), urlencode([]))
print(urlencode({"a": [1, 2]}, doseq=True), urlencode({"a": []}, doseq=True), urlencode({"a": "xy"}, doseq=True))
print(urlencode({"p": "/x"}, safe="/"), urlencode(((b"k", b"v"), ["l", "m"])), urlencode({"s": "xy"}, doseq=True))
for bad in ["ab", 5, b"ab"]:
    try:
        urlencode(bad)
    except TypeError as e:
        print("TypeError", e)
