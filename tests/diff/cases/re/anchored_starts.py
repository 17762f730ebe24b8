# Searches of patterns that begin with an anchor or another assertion: ^ with and without
# MULTILINE (also scoped, in alternations and groups, from a pos inside a line or at a line
# feed), \A, \b and \B, lookarounds and $ before the first character, over ASCII text and
# text outside it, with endpos cutting lines short.
import re

texts = ["ab\ncd\n\nab ab\n", "\nab", "ab", "", "\n\n", "温度 ab\n压力ab\nab温度\n", "x\r\nab\nab", "ab\n" * 5]
pats = [r"^ab", r"(?m)^ab", r"(?m)^", r"(?m)^$", r"(?m)^\w", r"(?m:^)ab", r"(?m)(?:^ab|^cd)", r"(?m)(^a|^c)(\w)",
        r"(?m)^ab|b", r"\Aab", r"(?m)\A\w+", r"(?m)(?:\Aab|^cd)", r"\bab\b", r"\Bb", r"(?=a)\w+", r"(?!a)\w",
        r"(?<=\n)ab", r"(?<!b)\w", r"$\n", r"(?m)$\n\w", r"\b温度", r"(?m)^温度|^压力", r"(?m)^(?i:AB)"]
for p in pats:
    try:
        c = re.compile(p)
    except re.error as e:
        print(p, "error", e)
        continue
    for t in texts:
        print(repr(p), repr(t), [m.span() for m in c.finditer(t)], c.findall(t), c.sub("<>", t))
    t = texts[0]
    for pos in range(len(t) + 1):
        m = c.search(t, pos)
        print(pos, m and m.span(), c.search(t, pos, max(pos, len(t) - 3)) is not None)
print(re.split(r"(?m)^", "a\nb\nc"), re.subn(r"(?m)^", "> ", "one\ntwo\n"))
