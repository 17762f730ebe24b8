# Pattern and Match objects: attributes, reprs, groups, spans, pos and endpos, expand.
import re

p = re.compile(r"(?P<dev>[A-Z])-(?P<num>\d+)(x)?")
print(repr(p), p.pattern, p.groups, p.flags)
print(repr(re.compile("a+")), repr(re.compile("a", re.I | re.M)), repr(re.compile("a", re.S | re.A)))
print(repr(re.compile("a", re.X | re.I)), repr(re.compile("it's")), repr(re.compile("(?i)a")))
print(re.compile("a").flags, re.compile("(?i)a").flags, re.compile("a", re.A).flags,
      re.compile("(?x) a").flags)
m = p.search("设备 A-17 正常")
print(m, m.group(), m.group(0), m.group(1, 2), m.group("num"), m["dev"], m[3])
print(m.groups(), m.groups("-"), m.groupdict(), m.groupdict("?"))
print(m.span(), m.span(2), m.span(3), m.start("num"), m.end(1), m.start(3), m.end(3))
print(m.lastindex, m.lastgroup, m.pos, m.endpos, m.string)
print(m.expand(r"\g<num>/\1\\ \g<dev>"))
m = re.search("(a)(?P<x>b)?", "ca")
print(m.group(), m.group(1, 2), m.groups(), m.groups("-"), m.groupdict(), m.span(2),
      m.start("x"), m.lastindex, m.lastgroup, m[True])
print(re.match("(a(b))", "ab").lastindex, re.match("(a)(b)", "ab").lastindex,
      re.match("(?P<o>a(?P<i>b))", "ab").lastgroup, re.match("a", "a").lastindex)
q = re.compile("b")
print(q.search("abcb", 2).pos, q.search("abcb", 2).endpos, q.search("ab", 0, 99).endpos)
print(q.search("xxab", 3), q.search("xxab", -5, 99), q.match("ab", 1), q.fullmatch("abc", 1, 2))
print(q.search("ab", 2, 1), q.findall("abb", 2, 1), list(q.finditer("abb", 2, 1)))
s = "xbx"
print(re.search("b", s).string is s, re.compile(p) is p, re.search(p, "B-2").group(2))
for bad in [1.0, -1, "nope", 4, None]:
    try:
        m = re.match("(a)(b)(c)", "abc")
        print(m.group(bad))
    except IndexError as e:
        print("IndexError", e)
print(re.escape("a.b c"), re.escape("é温度"), re.escape("[x]{1}(?)*+-|^$\\.&~#"), re.purge())
it = re.finditer(r"\d", "a1b2")
print(next(it).group(), [x.group() for x in it])
