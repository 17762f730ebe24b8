# One template text used with several patterns in turn, in loops: group numbers and names
# resolve against each pattern (a reference that one pattern lacks fails only there), bad
# templates fail the same way every time, and escapes, group 0 and \g<name> keep their
# meaning after a purge. Every subject has a match (a template is read only then).
import re

pats = [r"(\w)(\d)", r"(\w)", r"(?P<a>\w)(?P<b>\d)", r"(?P<b>\d)(?P<a>\w)", r"z(\d)"]
tmpls = [r"<\2\1>", r"[\1]", r"\g<a>-\g<b>", r"\g<0>\g<0>", r"\n\t\\1", r"\9", r"\g<nope>", "\\", r"\q", "plain"]
for rnd in range(3):
    for t in tmpls:
        row = []
        for p in pats:
            try:
                row.append(re.sub(p, t, "a1b2 z3x"))
            except (re.error, IndexError) as e:
                row.append(type(e).__name__)
            try:
                row.append(re.compile(p).subn(t, "z9y", count=1))
            except (re.error, IndexError) as e:
                row.append(type(e).__name__)
        print(rnd, repr(t), row)
    if rnd == 1:
        re.purge()
print(re.sub(r"(\d)", r"\1\1", "无匹配"), re.sub(r"(\d)", r"<\1>", "温度21"), re.sub(r"(\d)", r"<\1>", "度2"))
m = re.search(r"(?P<a>\w)(\d)", "b7")
print(m.expand(r"\2\g<a>\g<1>"), m.expand(r"\g<a>"), re.sub(r"(?P<a>\w)(\d)", r"\2\g<a>", "b7 c8"))
