# Case-sensitive wildcard matching, the regular-expression text, and directory globbing on a
# small tree made for the case.
import fnmatch
import glob
import os

names = ["a.py", "B.PY", "test_x.py", "data.txt", ".hidden", "x1", "x22", "[lit]"]
for pat in ["*.py", "*.PY", "x?", "x*", "[ab].*", "[!a]*", "*", "[[]lit]", "data.t[a-z]t",
            "*x*.py", "?", ""]:
    print(pat, [n for n in names if fnmatch.fnmatchcase(n, pat)])
print(fnmatch.fnmatchcase("FILE.TXT", "*.txt"), fnmatch.fnmatch("file.txt", "*.txt"))
for pat in ["*.py", "a*b*c", "[!a-c]x?", "[]-]", "x[", "a**b", "[^x]", "?*", "a.b"]:
    print(repr(pat), fnmatch.translate(pat))
print(fnmatch.fnmatchcase("a" * 30 + "b", "*a*a*a*a*a*c"), fnmatch.fnmatchcase("abcabc", "*bc"))

root = "glob_case_tree"
for d in [root, root + "/sub", root + "/sub/deep", root + "/other"]:
    if not os.path.isdir(d):
        os.mkdir(d)
for f in ["one.txt", "two.py", ".secret", "sub/three.txt", "sub/deep/four.txt", "other/five.py"]:
    with open(root + "/" + f, "w") as fh:
        fh.write("x")
norm = lambda paths: sorted(p.replace("\\", "/") for p in paths)
print(norm(glob.glob(root + "/*.txt")))
print(norm(glob.glob(root + "/*")))
print(norm(glob.glob(root + "/*", include_hidden=True)))
print(norm(glob.glob(root + "/*/*.txt")))
print(norm(glob.glob(root + "/**/*.txt", recursive=True)))
print(norm(glob.glob(root + "/s?b/")))
print(norm(glob.glob(root + "/one.txt")), glob.glob(root + "/missing*"), glob.glob(root + "/nofile"))
print(norm(glob.glob("*.py", root_dir=root)))
print(glob.escape("a[b]*?.txt"), glob.has_magic("a*"), glob.has_magic("plain"))
for f in ["one.txt", "two.py", ".secret", "sub/three.txt", "sub/deep/four.txt", "other/five.py"]:
    os.remove(root + "/" + f)
for d in [root + "/sub/deep", root + "/sub", root + "/other", root]:
    os.rmdir(d)
