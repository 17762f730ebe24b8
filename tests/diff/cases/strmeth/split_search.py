# Splitting, searching and counting over ASCII and Chinese texts.
texts = ["", "   ", "a,,b", "  a b  c  ", "温度,压力,,液位", "泵1 泵2\u3000泵3"]
for s in texts:
    print(repr(s), s.split(), s.split(","), s.rsplit(",", 1), s.split(",", 1))
print("a,b,c".rsplit(",", 1), "a,b,c".split(sep=",", maxsplit=1))
for s in ["abc", "中文中文", "aaaa"]:
    print(s.find("c"), s.find(""), s.rfind(""), s.count(""), s.find("文", 2), s.rfind("中", 0, -1))
    print(s.count("aa"), s.count("中", 1), s.startswith(("x", s[:1])), s.endswith("文", 0, 2))
print("abc".rfind("b"), "abc".index("b"), "abc".rindex("c"))
try:
    "abc".index("z")
except ValueError as e:
    print("ValueError", e)
try:
    "abc".split("")
except ValueError as e:
    print("ValueError", e)
try:
    ",".join(["a", 1])
except TypeError as e:
    print("TypeError", e)
try:
    "abc".startswith(("x", 1))
except TypeError as e:
    print("TypeError", e)
print(",".join(["温度", "压力"]), "-".join("中文"), "".join([]))
print("a\r\nb\nc".splitlines(), "a\r\nb\n".splitlines(True), "".splitlines())
print("a=b=c".partition("="), "a=b=c".rpartition("="), "abc".partition("="), "abc".rpartition("="))
