# Searches run one after another and inside each other: a sub whose function searches with
# other patterns, patterns taking turns over the same text outside ASCII (each must answer by
# its own first characters), a search that grows deep backtracking before small ones, and
# group numbers given as ints, bools, big ints and names, good and bad.
import re

text = "温度=21 压力=3 ΑΒΓ αβγ Ünïcödé straße 温度=7 ok"
pats = [re.compile(p) for p in (r"[α-ω]+", r"温度=(\d+)", r"[Α-Ω]+", r"\w+ß\w*", r"[^\x00-\x7f]+", r"(?i)ünï")]
for _ in range(3):
    for p in pats:
        print(p.pattern, p.findall(text), [m.span() for m in p.finditer(text)])


def inner(m):
    w = m.group(0)
    hit = re.search(r"[α-ω]", w)
    return "<" + re.sub(r"(\w)", lambda n: n.group(1).upper() if re.match(r"[a-z]", n.group(1)) else n.group(1), w) + ("!" if hit else "") + ">"


print(re.sub(r"\S+", inner, text))
print(re.sub(r"(\d+)", lambda m: re.sub(r"\d", lambda d: str(9 - int(d.group())), m.group(1)), "a 123 b 4560"))

deep = "a" * 3000 + "b"
print(re.match(r"(a|b)*c", deep), re.search(r"(?:a+)+b", deep).span(), re.match(r"(a)(b)?", "ab").groups())
print(re.findall(r"(a)|b", "abab"), re.search(r"x*", "yyy").span())

m = re.match(r"(?P<first>\w)(\w)?(?P<last>\w)", "ab")
for g in (0, 1, 2, 3, True, False, "first", "last", 2 ** 70, -1, 4, "nope", 1.0, None):
    try:
        print(repr(g), repr(m.group(g)), m.start(g), m.span(g), repr(m[g]))
    except (IndexError, TypeError) as e:
        print(repr(g), type(e).__name__, e)
try:
    print(m.group(0, 1, "last"), m.group(1, 5))
except IndexError as e:
    print("IndexError", e)

# Group texts of ASCII and other subjects, read one at a time and all at once, then used
# where their characters count.
for s in ("key=value; 温度=21", "abc=12; x=y", "压力=3.5 ok", "=", "a="):
    mm = re.search(r"(\w+)=(\w+)?(;)?", s)
    if not mm:
        print(repr(s), None)
        continue
    gs = mm.groups()
    print(repr(s), gs, mm.groups("-"), mm.groupdict(), mm[1], mm.group(1, 2), [len(g or "") for g in gs])
    print([g[::-1] if g else g for g in gs], [g.isascii() for g in gs if g], mm.group(1)[-1], mm.group(0).upper())
named = re.match(r"(?P<k>[^=]+)=(?P<v>.*)", "名字=值 value")
print(named.groupdict(), named.groupdict("x"), named["v"][1:3], len(named.group("k")), named.expand(r"\g<v>|\1"))
