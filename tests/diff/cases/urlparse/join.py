# Joining: the normal and abnormal examples of RFC 3986 section 5.4 against its base, other
# bases, and the result objects as tuples.
from urllib.parse import urljoin, urlparse, urlsplit, SplitResult, ParseResult

base = "http://a/b/c/d;p?q"
normal = ["g:h", "g", "./g", "g/", "/g", "//g", "?y", "g?y", "#s", "g#s", "g?y#s", ";x", "g;x", "g;x?y#s", "",
          ".", "./", "..", "../", "../g", "../..", "../../", "../../g"]
abnormal = ["../../../g", "../../../../g", "/./g", "/../g", "g.", ".g", "g..", "..g", "./../g", "./g/.", "g/./h",
            "g/../h", "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g?y/../x", "g#s/./x", "g#s/../x", "http:g"]
for ref in normal + abnormal:
    print(repr(ref), urljoin(base, ref))

for b in ["http://a", "http://a/", "http://a/b", "https://h/x/y/?q#f", "ftp://u@h:21/d/e", "http://h/a/b/"]:
    for ref in ["b", "../c", "/d", "//e/f", "?x", "#y", "", "https://c/d", "HTTP:c", "./", "a/./b/../c"]:
        print(b, repr(ref), urljoin(b, ref))
print(urljoin("", "x"), urljoin("http://a/", ""), urljoin("http://a/b", "c"))

s = urlsplit("http://h/a")
p = urlparse("http://h/a")
print(s == ("http", "h", "/a", "", ""), s == p, repr(p), str(s))
print(len(s), len(p), s[-1], s[2], list(p), {s: 1}[("http", "h", "/a", "", "")], hash(s) == hash(tuple(s)))
sc, n, pa, q, f = s
print(sc, n, pa, q, f, SplitResult("a", "b", "c", "d", "e").geturl(), ParseResult("a", "", "c", "p", "", "").geturl())
try:
    s[5]
except IndexError as e:
    print("IndexError", e)
