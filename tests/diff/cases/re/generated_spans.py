# Patterns built from atoms, quantifiers and joins of the shared syntax, each run with search,
# match and fullmatch over a handful of subjects; spans and groups are printed.
import re

atoms = ["a", "b", ".", "[ab]", "[^a]", r"\d", r"\w", r"\s", "(a)", "(?:ab)", "(a|b)", "(?P<n>b)"]
quants = ["", "*", "+", "?", "{2}", "{1,2}", "*?", "+?", "??", "{0,1}?"]
subjects = ["", "a", "ab", "ba", "aab", "abab", "b a1", "xaby", "温度ab 12"]

def show(m):
    if m is None:
        return "-"
    return "%s%s" % (m.span(), m.groups())

count = 0
for a in atoms:
    for q in quants:
        for tail in ["", "b", "$", "a?b"]:
            p = a + q + tail
            r = re.compile(p)
            row = []
            for s in subjects:
                row.append(show(r.search(s)) + show(r.match(s)) + show(r.fullmatch(s)))
            print(p, " ".join(row))
            count += 1
print(count)

# Two atoms in alternation and concatenation.
for a in atoms[:8]:
    for b in atoms[4:]:
        for join in ["|", ""]:
            p = a + join + b
            print(p, [m.span() for m in re.finditer(p, "abba 1a b")])
