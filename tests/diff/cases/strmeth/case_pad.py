# Case mappings, character classes, padding, stripping, replacing and translating.
for s in ["hello world", "ß", "ΑΣ", "ΣΑ", "Straße", "3d", "hELLO wORLD", "中文abc", ""]:
    print(repr(s.upper()), repr(s.lower()), repr(s.casefold()))
    print(s.isalpha(), s.isalnum(), s.isupper(), s.islower(), s.isascii(), s.isidentifier())
for s in ["hello world", "3d", "hELLO wORLD", "中文", ""]:
    print(repr(s.title()), repr(s.capitalize()), repr(s.swapcase()), s.istitle())
for s in ["123", "٣", " \t\n", "\u3000", "_变量1", "1a"]:
    print(s.isdigit(), s.isdecimal(), s.isnumeric(), s.isspace(), s.isidentifier())
print("a\u2028".isprintable(), "a\x7f".isprintable(), "温度1".isprintable(), "".isprintable())
print("-42".zfill(5), "+7".zfill(4), "abc".zfill(2), "ab".center(5, "*"), "abc".center(6), "中".rjust(3, "文"))
print("ab".ljust(4, "."), "ab".rjust(1), repr(" \u3000a b\t".strip()), "xxaxx".lstrip("x"), "xxaxx".rstrip("x"))
print("aaa".replace("a", "b", 2), "aaa".replace("a", "b"), "中文".replace("", "-"), "abc".replace("", "-", 2))
print("前缀abc".removeprefix("前缀"), "abc.py".removesuffix(".py"), "abc".removesuffix(""))
print(repr("a\tb".expandtabs(4)), repr("a\tb".expandtabs(0)), repr("ab\n\tc".expandtabs()))
print("xax".translate({120: None}), "xa".translate({120: "中", 97: 98}), "".translate(5))
print(str.maketrans("ab", "cd", "a"), str.maketrans({"a": "x", 98: None}), "abc".translate(str.maketrans("abc", "xyz")))
try:
    "ab".ljust(4, "xy")
except TypeError as e:
    print("TypeError", e)
try:
    "x".translate({120: 0x110000})
except ValueError as e:
    print("ValueError", e)
try:
    "a".strip(chars="a")
except TypeError as e:
    print("TypeError", e)
try:
    "a".zfill(1, 2)
except TypeError as e:
    print("TypeError", e)
