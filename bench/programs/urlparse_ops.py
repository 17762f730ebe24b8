# 10^5 calls each of urlsplit, urljoin, quote and parse_qs.
from urllib.parse import parse_qs, quote, urljoin, urlsplit

urls = ["http://user:pw@example.com:8080/a/b/c;p?q=1&r=2#frag", "https://h/x", "/rel/path?x", "mailto:a@b.c"]
refs = ["../g", "g?y", "//other/p", "./a/../b", "#s"]
texts = ["a b/c", "\u00e9t\u00e9 \u4e2d", "plain-text_1.2~", "x&y=z?"]
queries = ["a=1&b=2&a=3", "x=%20+%2B&empty=&k", "name=J%C3%B6rg&lang=de"]
n = 0
for i in range(100000):
    n += len(urlsplit(urls[i % 4]).netloc)
for i in range(100000):
    n += len(urljoin("http://a/b/c/d;p?q", refs[i % 5]))
for i in range(100000):
    n += len(quote(texts[i % 4]))
for i in range(100000):
    n += len(parse_qs(queries[i % 3]))
print(n)
