# configparser: parser options (defaults, default_section, inline comments, strict, empty lines, comment prefixes), vars, mapping errors, converters.
import configparser
import io
cp = configparser.ConfigParser(defaults={"home": "/h", "n": 3}, inline_comment_prefixes=("#",), default_section="COMMON")
cp.read_string("""[COMMON]
shared = yes # inline
[a]
path = %(home)s/a
flag = On
flag2 = 0
val = x#not-a-comment
[ spaced section ]
key with spaces = v
""")
print(cp.sections(), cp.defaults(), cp.get("a", "path"), cp.getboolean("a", "flag"), cp.getboolean("a", "flag2"), cp.get("a", "val"))
print(cp.get("a", "shared"), cp.has_option("COMMON", "n"), cp.has_option("a", "n"), cp.get(" spaced section ", "key with spaces"))
print(cp.get("a", "path", vars={"home": "/v"}), cp.items("a", raw=True))
print("a" in cp, "zz" in cp, cp["a"].get("nope", fallback="fb"), cp["a"].getboolean("flag"), cp["a"].name, cp["a"].parser is cp)
try:
    cp.getboolean("a", "val")
except ValueError as e:
    print("ValueError", e)
try:
    cp.add_section("COMMON")
except ValueError as e:
    print("ValueError", e)
try:
    cp.add_section("a")
except configparser.DuplicateSectionError as e:
    print("Dup", e)
try:
    cp["missing"]
except KeyError as e:
    print("KeyError", e)
try:
    cp.set("nosect", "a", "b")
except configparser.NoSectionError as e:
    print("NoSection", e)
try:
    cp.set("a", "num", 5)
except TypeError as e:
    print("TypeError", e)
del cp["a"]["flag2"]
print(list(cp["a"]), len(cp["a"]))
loose = configparser.ConfigParser(strict=False, empty_lines_in_values=False, comment_prefixes=("//",))
loose.read_string("[s]\nk = 1\n// c\nk = 2\n\n[s]\nj = 3\nmulti = a\n  b\n")
print(loose.items("s"))
out = io.StringIO()
loose.write(out, space_around_delimiters=False)
print(repr(out.getvalue()))
conv = configparser.ConfigParser(converters={"list": lambda v: [x.strip() for x in v.split(",")]})
conv.read_string("[s]\nitems = a, b ,c\n")
print(conv.getlist("s", "items"), conv["s"].getlist("items"))
