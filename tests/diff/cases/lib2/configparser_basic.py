# configparser: sections, DEFAULT, multi-line values, comments, interpolation, typed getters, mapping access, writing and errors.
import configparser
import io
text = """
[DEFAULT]
base = /opt
debug = no

[server]
host = example.org
port: 8080
path = %(base)s/srv
; a comment
# another
motd = first line
  second line

  after blank
ratio = 0.75
flag = yes

[empty]
"""
cp = configparser.ConfigParser()
cp.read_string(text)
print(cp.sections(), cp.has_section("server"), cp.has_option("server", "base"), cp.options("server"))
print(cp.get("server", "path"), cp.get("server", "path", raw=True), repr(cp.get("server", "motd")))
print(cp.getint("server", "port"), cp.getfloat("server", "ratio"), cp.getboolean("server", "flag"), cp.getboolean("server", "debug"))
print(cp.get("server", "missing", fallback="fb"), cp.getint("empty", "nothing", fallback=7))
print(cp["server"]["host"], "host" in cp["server"], list(cp["empty"]), len(cp), list(cp))
print(cp.items("server"))
print(cp["server"].getint("port"), cp["server"].get("nope", "dflt"), cp.defaults())
cp["new"] = {"a": "1", "B": "two"}
cp.set("new", "c", "%%literal")
print(dict(cp["new"].items()), cp.get("new", "c"))
cp.remove_option("new", "a")
print(cp.remove_section("empty"), cp.remove_section("empty"), cp.sections())
out = io.StringIO()
cp.write(out)
print(out.getvalue())
for bad in ("[a]\nx=1\n[a]\n", "x=1\n", "[a]\nx=1\nx=2\n", "[a]\nnovalue\n"):
    try:
        configparser.ConfigParser().read_string(bad)
    except configparser.Error as e:
        print(type(e).__name__, "|", e)
for call in (lambda: cp.get("nosuch", "x"), lambda: cp.get("server", "nosuch"), lambda: cp.getint("server", "host")):
    try:
        call()
    except (configparser.Error, ValueError) as e:
        print(type(e).__name__, "|", e)
bad = configparser.ConfigParser()
bad.read_string("[s]\na = %(b)s\nc = %(c)s\nd = 100%\n")
for opt in ("a", "c", "d"):
    try:
        bad.get("s", opt)
    except configparser.InterpolationError as e:
        print(type(e).__name__, "|", e)
try:
    cp.set("server", "x", "50%")
except ValueError as e:
    print("ValueError", e)
raw = configparser.RawConfigParser()
raw.read_string("[s]\nv = %(x)s\n")
print(raw.get("s", "v"))
ext = configparser.ConfigParser(interpolation=configparser.ExtendedInterpolation())
ext.read_string("[paths]\nroot = /r\nlib = ${root}/lib\n[app]\nhome = ${paths:lib}/app\ncost = $$5\n")
print(ext.get("app", "home"), ext.get("app", "cost"))
nv = configparser.ConfigParser(allow_no_value=True, inline_comment_prefixes=(";",), delimiters=("=",))
nv.read_string("[s]\nflag\nkey = value ; note\nurl = http://x:1\n")
print(nv.get("s", "flag"), nv.get("s", "key"), nv.get("s", "url"))
cs = configparser.ConfigParser()
cs.optionxform = str
cs.read_dict({"S": {"MixedCase": 1, "n": "v"}})
print(cs.options("S"), cs.get("S", "MixedCase"))
