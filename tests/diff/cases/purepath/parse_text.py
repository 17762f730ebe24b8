# Parsing and text forms of both flavours: str, as_posix, repr, drive, root, anchor, parts.
from pathlib import PurePosixPath as P, PureWindowsPath as W

for text in ["c:/Users//x/./y", "//srv/share/a", "//srv/share", "C:a\\b", "C:", "\\x\\y",
             "a/b", "", ".", "data:/logs/a.txt", "C:\\x"]:
    p = W(text)
    print(repr(text), str(p), p.as_posix(), repr(p), repr(p.drive), repr(p.root),
          repr(p.anchor), p.parts)
for text in ["//a", "///a", "/a/b", "a/../b", "", ".", "./a/./b/", "a\\b", "//", "/"]:
    p = P(text)
    print(repr(text), str(p), p.as_posix(), repr(p), repr(p.root), repr(p.anchor), p.parts)
print(format(P("a/b")), f"{W('a/b')}", P("a").__fspath__(), W("a/b").__fspath__())
print(W("/x").is_absolute(), W("c:x").is_absolute(), W("c:/x").is_absolute(),
      P("/x").is_absolute(), P("x").is_absolute())
try:
    format(P("a"), ">5")
except TypeError as e:
    print(e)
