# findall, finditer, sub and subn with templates and callables, split with groups and limits.
# Template errors are compared without the position CPython appends to them.
import re

text = "2026-12-27 设备 A-17 温度=38.5 报警; 2026-12-28 设备 B-3 温度=12 正常"
print(re.findall(r"\d+", text))
print(re.findall(r"(\d+)-(\d+)", text))
print(re.findall(r"设备 (\w)-(\d+)", text))
print(re.findall("a*", "baa"), re.findall("", "ab"), re.findall("x*", "abc"))
print([(m.start(), m.group()) for m in re.finditer(r"温度=([\d.]+)", text)])
print(re.sub(r"(\d+)-(\d+)-(\d+)", r"\3/\2/\1", text))
print(re.sub(r"(?P<y>\d{4})", r"<\g<y>>", text, count=1))
print(re.sub(r"温度=([\d.]+)", lambda m: "T=" + str(float(m.group(1)) * 2), text))
print(re.subn("a*", "-", "bc"), re.subn("", "-", "ab"), re.subn("x", "y", "abc"))
print(re.sub("a", "b", "aaa", 2), re.sub("a", "b", "aaa", count=0))
print(re.sub("(a)(b)?", r"[\1|\2]", "aab"), re.sub("a", r"\\", "a"))
print(re.sub("(a)", r"\g<1>\g<0>", "a"))
print(re.sub("a", r"\n", "a") == "\n", re.sub("a", "\\.", "a"))
print(re.split(r"\s*;\s*", text))
print(re.split("(-)|(\\+)", "1-2+3"), re.split(",", "a,b,c", maxsplit=1), re.split(",", "a,b", 0))
print(re.split("x*", "ab"), re.split("", "ab"), re.split("(?=b)", "abab"), re.split("a", ""))
p = re.compile(r"(\w+)=(\S+)")
print(p.findall(text, 5), p.findall(text, 0, 30), list(m.groups() for m in p.finditer(text)))
print(p.sub(r"\2:\1", text), p.subn(lambda m: m.group(2), text))
print(p.split(text), p.split(text, 1))
try:
    re.sub("(a)", r"\2", "a")
except re.error as e:
    print("error", str(e).split(" at position")[0])
try:
    re.sub("(a)", r"\g<x>", "a")
except IndexError as e:
    print("IndexError", e)
try:
    re.sub("a", lambda m: 1, "a")
except TypeError:
    print("TypeError")
for bad in [r"\g", r"\g<1", "x\\"]:
    try:
        re.sub("a", bad, "a")
    except re.error as e:
        print("error", str(e).split(" at position")[0])
