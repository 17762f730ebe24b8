# Joining, the name attributes, suffixes, parents and the with_ methods.
from pathlib import PurePosixPath as P, PureWindowsPath as W

print(W("C:/a") / "D:b", W("C:/a") / "c:b", W("C:/a") / "/b", W("C:/a") / "c:/b")
print(P("/a") / "/b", P("/a") / "b" / "c", "x" / P("y"), "x" / W("y"))
print(P("a").joinpath("b", P("c/d")), W("a").joinpath("b", "/c"), W("a") / P("b/c"))
print(W("//srv/sh/a") / "/b", W("a") / "b/c")
for text in ["/a/b.tar.gz", "a/.bashrc", "x.txt", "/", "", "a/b", "a/.."]:
    p = P(text)
    print(repr(text), repr(p.name), repr(p.stem), repr(p.suffix), p.suffixes, p.parent, tuple(p.parents))
print(W("c:/x/y").parent, tuple(W("c:/x/y").parents), W("c:/").parent)
print(P("/a/b.txt").with_name("c"), P("a/b.txt").with_stem("c"), P("a/b.txt").with_suffix(".md"),
      P("a/b.txt").with_suffix(""), P("a\\b").with_name("x\\y"), P("a/b").with_name(".."))
print(W("c:/a/b.txt").with_suffix(".x"), W("a/B.TXT").with_stem("c"))
for p, method, arg in [(P("/"), "with_name", "x"), (P("a"), "with_suffix", "txt"),
                       (W("c:/"), "with_suffix", ".x"), (W("a"), "with_name", "x\\y"),
                       (P("a"), "with_name", ""), (P("a"), "with_name", "a/b"),
                       (W("a"), "with_suffix", ".a\\b"), (P("a"), "with_suffix", ".a/b")]:
    try:
        print(getattr(p, method)(arg))
    except ValueError as e:
        print("ValueError", e)
for bad in [lambda: P("a") / 3, lambda: 3 / P("a")]:
    try:
        bad()
    except TypeError as e:
        print("TypeError", e)
try:
    P("a", 5)
except TypeError as e:
    print("TypeError")
