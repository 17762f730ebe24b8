# os.path's Windows rules, compared with CPython's ntpath.
import os
import sys

if sys.implementation.name == "cpython":
    import ntpath
    P = ntpath
else:
    P = os.path

print(P.join("a", "b"), P.join("a", "C:/b"), P.join("a", ""), P.join("a/", "/b", "c"))
print(P.join("a\\", "b", "c.txt"), P.join("", "x"), P.join("C:\\d", "e"))
for p in ["a/b/c", "/x", "C:/x", "x", "a//b", "a\\b\\", "C:\\", "/", "a/b.c/d.e"]:
    print(repr(p), repr(P.dirname(p)), repr(P.basename(p)), P.splitext(p))
for p in ["a/.bashrc", "a.b.c", "x..y", "...", ".a.b", "n.", "a.d/b", "C:/x.tar.gz"]:
    print(repr(p), P.splitext(p))
