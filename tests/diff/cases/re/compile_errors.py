# Compile errors whose texts and positions VoraRa shares with CPython.
import re

patterns = [
    "ab)", "x(ab", "(?:a", "*a", "a|+", "{3}", "^*", "a**", "[]", "ab[^a", "ab\\",
    "\\q", "[a\\e]", "[z-a]", "(a)\\2", "\\1", "(?i", "(?P<ab", "(?P<1a>x)", "a(b",
    "((a)", "(a))", "[a", "\\", "a?*",
]
for p in patterns:
    try:
        re.compile(p)
        print(repr(p), "compiled")
    except re.error as e:
        print(repr(p), e)
for p in ["(?=a)*", "[]a]", "a{,2}", "a{,}", "a{3", "x{}", "{", "a{,x}", "(?i)(?m)a"]:
    print(repr(p), re.compile(p).groups, re.compile(p).flags)
