# Patterns that begin with several plain characters, sought in ASCII text and text outside
# ASCII: the prefix cut short by a quantifier, a class, a group, case folding or the end of a
# group; prefixes that end exactly at endpos or run past it; overlapping and repeated
# prefixes; match and fullmatch at a pos; and prefixes after \b and lookaheads.
import re

texts = ["theta alpha theta beta thetatheta theta", "thet theta", "aaab aab ab", "温度传感器 温度 温度传感器a",
         "<a href=\"x\">X</a> <a hre <a href=\"y\">", "abcabcab", "", "ababab", "x温度y温度z"]
pats = [r"theta (\w+)", r"theta", r"thet(a)?", r"th[e]ta", r"(?:theta) ", r"(th)eta", r"t(?i:HE)ta", r"aab",
        r"ab*c", r"温度传感器", r"温度(传感器)?", r"度传", r"<a href=\"([^\"]+)\">", r"abcab", r"abab", r"\btheta\b",
        r"(?=th)theta", r"(?i)THETA", r"x温度", r"温度z"]
for p in pats:
    c = re.compile(p)
    for t in texts:
        print(repr(p), repr(t), [m.span() for m in c.finditer(t)], c.sub("#", t), c.split(t))
    t = texts[0]
    for pos in (0, 1, 5, 6, 12, 22, 23):
        for endpos in (5, 10, 27, 28, 40):
            m = c.search(t, pos, endpos)
            print(pos, endpos, m and m.span(), c.match(t, pos, endpos) is not None, c.fullmatch(t, pos, endpos) is not None)
    t = texts[3]
    print([(pos, endpos, c.search(t, pos, endpos) and c.search(t, pos, endpos).span()) for pos in (0, 1, 6) for endpos in (2, 5, 8, 14)])
