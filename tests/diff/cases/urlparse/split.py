# Splitting generated URLs into their parts and network-location fields, and putting them back
# together.
from urllib.parse import urlparse, urlsplit, urlunparse, urlunsplit

schemes = ["", "http", "HTTPS", "ftp", "mailto", "a+b-c.d", "1x"]
netlocs = ["", "h", "u:p@Hh:80", "[::1]:8080", "[FE80::1]", "user@host", "H:0", "h:", "@h", "\u00c4x.de"]
paths = ["", "/", "/a/b", "a/b;p", "/x;y/z;w", "/a;b/c;d;e", "/%7E/~"]
queries = ["", "a=1&b", "?"]
fragments = ["", "f", "x?y#z"]

n = 0
for scheme in schemes:
    for netloc in netlocs:
        for path in paths:
            if netloc and path and not path.startswith("/"):
                continue
            for query in queries:
                for fragment in fragments:
                    n += 1
                    if n % 3:
                        continue
                    url = scheme + (":" if scheme else "") + ("//" + netloc if netloc else "") + path
                    url += ("?" + query if query else "") + ("#" + fragment if fragment else "")
                    s = urlsplit(url)
                    p = urlparse(url)
                    # Params are split off for every scheme here, for CPython's list of schemes only.
                    print(url, tuple(s), tuple(p) if s.scheme in ("", "http", "https", "ftp") else "")
                    print(" ", s.username, s.password, s.hostname, s.port, p.hostname, p.port)
                    if s.netloc or s.scheme not in ("http", "https", "ftp") or s.path.startswith("/"):
                        print(" ", s.geturl(), p.geturl(), urlunsplit(tuple(s)), urlunparse(list(p)), urlunsplit(list(s)))
                    print(" ", tuple(urlsplit(url, allow_fragments=False)), tuple(urlsplit(url, "dflt")))

u = urlsplit("HTTP://us:pw@HostA:8080/a/b;p?q=1#f")
print(u, u.username, u.password, u.hostname, u.port, urlparse(u.geturl()))
print(urlsplit("  http://h/x"), urlsplit("1http://x"), urlsplit("a_b:c"), urlsplit("mailto:x"))
print(urlsplit("x", scheme="ftp"), urlsplit("HTTP:x", scheme="FTP"), urlsplit("http://h/p").netloc)
print(urlsplit("http://h/p#f?q", allow_fragments=False), urlsplit("//h"), urlsplit("http://h?x#y"))
print(urlparse("/a;b/c;d;e"), urlsplit("http://h:5/").port, urlsplit("http://[::1]:80/").hostname)
print(urlsplit("http://a:5/").hostname, urlsplit("http:///x").hostname, urlparse("http://h").params == "")
print(urlunsplit(("http", "h", "p", "q", "f")), urlunsplit(("file", "", "/etc/x", "", "")), urlunsplit(("mailto", "", "x", "", "")))
print(urlunsplit(("", "", "//x", "", "")), urlunparse(("http", "h", "/p", "a", "q", "")), urlsplit("HTTP://h").geturl())
