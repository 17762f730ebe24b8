# Comparisons, dict keys, relative_to and as_uri.
from pathlib import PurePosixPath as P, PureWindowsPath as W

print(W("C:/A") == W("c:/a"), P("/A") == P("/a"), P("a") == "a", P("a") != P("b"),
      W("a") == P("a"))
print(P("a") < P("b"), P("a") < P("a/b"), P("b") >= P("a"), W("B") < W("a"), W("a") <= W("A"))
print(sorted([P("b"), P("a/c"), P("a"), P("A")]))
for bad in [lambda: P("a") < "a", lambda: W("a") >= P("a"), lambda: P("a") > 1]:
    try:
        bad()
    except TypeError as e:
        print(e)
d = {W("C:/A"): 1, P("x"): 2}
print(d.get(W("c:/a")), d.get(P("X")), d.get(P("x")), len({P("a"), P("a"), P("A")}),
      len({W("a"), W("A")}))
print(repr(P("/a/b").relative_to("/a")), P("/a/b").relative_to("/a/b"),
      W("C:/X/y").relative_to("c:/x"), P("/a/b/c").relative_to(P("/a")))
print(P("/a/b").is_relative_to("/c"), P("/a/b").is_relative_to("/a"),
      W("c:/a").is_relative_to("C:/"), P("a").is_relative_to("/a"))
for a, b in [(P("/a/b"), "/c"), (P("a"), "/a"), (W("c:/a"), "d:/a")]:
    try:
        a.relative_to(b)
    except ValueError:
        print("ValueError", a, b)
print(P("/a b").as_uri(), P("/x/y").as_uri(), W("c:/a b").as_uri(), W("//s/h/x").as_uri())
for p in [P("a"), W("/a"), W("c:a")]:
    try:
        p.as_uri()
    except ValueError as e:
        print(e)
