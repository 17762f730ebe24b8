# Long texts with non-ASCII characters searched from late positions: spans, lookbehind before
# pos, groups and replacements far into the text.
import re

text = "".join("行%d：温度=%d；" % (i, i * 7 % 50) for i in range(3000))
p = re.compile(r"温度=(\d+)")
pos = len(text) - 40
m = p.search(text, pos)
print(m.span(), m.group(1), m.start(1), len(text))
print(re.compile(r"(?<=：)温").search(text, pos).span(), re.compile(r"^行").search(text, pos))
print(p.findall(text, pos), p.findall(text, 5, 60), len(p.findall(text)))
print(re.compile("(?<=行2999：)温度").search(text, len(text) - 10))
print(re.compile("(?<=行2999：)温度").search(text, len(text) - 20).span())
print(len(p.sub(r"<\1>", text)), p.sub(r"<\1>", text)[-30:], p.subn("", text)[1])
print(p.split(text)[-4:], text[m.start():m.end()] == m.group())
print([x.span() for x in p.finditer(text, pos, pos + 30)], p.match(text, m.start()).group())
print(re.search("温度=49；行(\\d+)", text).groups(), re.fullmatch(".*", text).end())
