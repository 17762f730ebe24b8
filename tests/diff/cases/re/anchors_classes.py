# Anchors, boundaries, classes, back references and lookarounds over short subjects.
import re

cases = [
    ("^b", "ab", re.M), ("^b", "a\nb", re.M), ("a$", "a\n", 0), (r"a\Z", "a\n", 0),
    ("^", "a\nb\n", re.M), ("$", "a\nb\n", re.M), ("$", "a\nb\n", 0),
    (r"\bfoo\b", "a foo bar", 0), (r"\Bo", "foo", 0), (r"\b", "ab cd", 0),
    (r"(a)\1", "aa", 0), (r"(a)\1", "aA", re.I), (r"(?P<q>['\"]).*?(?P=q)", "x 'y' \"z\"", 0),
    ("(?=(a))a", "a", 0), ("(?!(a))b", "b", 0), ("a(?=b)", "ab ac", 0), ("a(?!b)", "ab ac", 0),
    ("(?<=a)b", "ab cb", 0), ("(?<!a)b", "ab cb", 0), ("(?<=ab)c", "abc", 0),
    (r"[\d.]+", "v1.25 x", 0), (r"[^\W\d]+", "ab12cd", 0), (r"[a\-z]+", "a-z", 0),
    ("[]a]+", "]a]", 0), ("[a-]+", "a-a", 0), (r"[\]]", "]", 0), ("[\\^x]", "^", 0),
    ("a.c", "a\nc", 0), ("a.c", "a\nc", re.S), ("(?s)a.c", "a\nc", 0),
    ("A", "a", re.I), ("[A-Z]+", "abC", re.I), ("(?i:a)b", "Ab AB", 0), ("É", "é", re.I),
    ("a b c", "abc", re.X), ("a[ ]b # comment", "a b", re.X), (r"a\ b", "a b", re.X),
    (r"\w+", "温度_1 x", 0), (r"\w+", "温度_1 x", re.A), (r"\s+", "a \t\nb", 0),
    (r"\x41\u0042\U00000043\0", "ABC\x00", 0), (r"\t\n", "\t\n", 0),
    ("a{3}", "aaaa", 0), ("a{2,}", "aaaa", 0), ("a{,2}", "aaa", 0), ("a{1,2}?", "aaa", 0),
    ("a{3", "a{3", 0), ("x{}", "x{}", 0), ("a|ab", "ab", 0),
    ("(a|ab)(c|bcd)(d*)", "abcd", 0), ("(a+)(a+)", "aaaa", 0), ("(a+?)(a+)", "aaaa", 0),
    ("(?:a|b)*c", "ababc", 0), ("((a)|b)+", "ab", 0), ("(a)|b", "b", 0),
]
for p, s, f in cases:
    m = re.search(p, s, f)
    print(repr(p), repr(s), None if m is None else (m.span(), m.groups(), m.group()))
    print("  ", re.findall(p, s, f), re.compile(p, f).groups)
print(re.fullmatch("a|ab", "ab").span(), re.match("(a)*", "aaa").span(1))
print(re.match("(?:(a)|b)*", "ab").group(1), re.compile("^a").search("ba", 1))
print(re.compile("a$").search("ab", 0, 1), re.compile(r"\Aa").search("ba", 1))
