# Text processing: a tokenizer regex with named groups, Counter, string.Template, textwrap, re.sub with a function, json round trip.
import re, textwrap, string, collections, json
TEXT = """The pump station at 泵站-3 reported pressure 4.2 bar; valve V-17 opened at 06:14.
Operator 张伟 acknowledged alarm A-203 (high level) and reset counter C9 to 0.
Flow rate: 132.5 m3/h, temperature 41.7 C, vibration 3.1 mm/s. Next check: 2026-12-31 08:00."""
TOKEN = re.compile(r"(?P<num>\d+(?:\.\d+)?)|(?P<id>[A-Z]+-?\d+)|(?P<word>\w+)|(?P<p>[^\w\s])")
def tokens(text):
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        yield kind, m.group(kind)
counts = collections.Counter()
ids = set()
nums = []
for _ in range(300):
    for kind, val in tokens(TEXT):
        counts[kind] += 1
        if kind == "id":
            ids.add(val)
        elif kind == "num":
            nums.append(float(val))
print(sorted(counts.items()), sorted(ids))
print(round(sum(nums), 2), len(nums))
tpl = string.Template("$station: $value $unit")
lines = [tpl.substitute(station="S%02d" % i, value=format(i * 1.5, ".2f"), unit="bar") for i in range(2000)]
wrapped = textwrap.fill(" ".join(lines[:200]), width=60)
print(len(wrapped.splitlines()), wrapped.splitlines()[3])
red = re.sub(r"(\d+)\.(\d+)", lambda m: m.group(2) + "," + m.group(1), " ".join(lines))
print(len(red), red[:60])
doc = {"lines": lines[:50], "ids": sorted(ids), "stats": dict(counts)}
s = json.dumps(doc, ensure_ascii=False, indent=2, sort_keys=True)
back = json.loads(s)
print(len(s), back["stats"] == dict(counts), back["ids"][:3])
words = re.findall(r"\w+", TEXT.lower() * 200)
print(collections.Counter(words).most_common(5))
print("|".join(w.capitalize().center(9, "*") for w in "pump valve tank".split()))
