# The module functions and compile() given the same pattern text again: each flag set keeps its
# own meaning, a bad pattern fails every time, and purge() or many other patterns in between
# change nothing.
import re

for flags in (0, re.I, 0, re.I | re.M, re.S, 0):
    print(int(flags), re.findall("^a.b", "A\nb\na\nb\naxb", flags), re.sub("a", "-", "aAa", flags=flags))
for _ in range(3):
    for bad in ("(", "[z-a]", "a)"):
        try:
            re.search(bad, "x")
        except re.error as e:
            print("error", bad, e)
p = re.compile("x+", re.I)
print(p.flags == re.compile("x+", re.I).flags, p.pattern, re.search(p, "aXx").span())
try:
    re.search(p, "x", re.I)
except ValueError as e:
    print("ValueError", e)
first = [re.fullmatch(r"k%d|\d+" % i, "k%d" % i) is not None for i in range(600)]
re.purge()
again = [re.fullmatch(r"k%d|\d+" % i, "k%d" % i) is not None for i in range(600)]
print(all(first), first == again, re.split(r"k1|,", "ak1b,c"), re.match(r"(\w)\1", "aa").group())
