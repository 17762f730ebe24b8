# Nested groups, repeats and alternations that backtrack into each other, with back
# references, lookarounds and flags; each pattern prints every match over a few subjects.
import re

inner = ["a", "ab", "a|b", "a|ab", "b|ab", "[ab]c?", "(?:a|b)b"]
outer = ["(%s)", "(%s)*", "(%s)+?", "(?:%s){1,3}", "(%s){2}", "(?:(%s)c|a)*"]
tails = ["", "b", "(?=b)", "(?!a)", "\\1", "$"]
subjects = ["ab", "aab", "abab", "abcab", "baab", "acbcab"]

n = 0
for i in inner:
    for o in outer:
        for t in tails:
            p = o % i + t
            try:
                r = re.compile(p)
            except re.error as e:
                print(p, "error", e)
                continue
            out = []
            for s in subjects:
                out.append(",".join("%d-%d%s" % (m.start(), m.end(), m.groups()) for m in r.finditer(s)))
            print(p, " | ".join(out))
            n += 1
print(n)
for p, f in [("(?i)(A)\\1", 0), ("(a)(?i:\\1)", 0), ("[a-c]+", re.I), ("(?m)^(\\w+)$", 0),
             ("(?s).+", 0), ("(?x) ( a | b ) + # tail", 0), ("\\w+(?<=b)", 0)]:
    print(p, [m.span() for m in re.finditer(p, "Aa ab\nBC\ncab", f)])
