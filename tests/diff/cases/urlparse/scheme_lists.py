# No scheme lists: params split for every scheme, mailto joins, an empty netloc leaves "http:".
from urllib.parse import urljoin, urlparse, urlunsplit

print(urlparse("mailto:a;b").params)
print(urljoin("mailto:a", "b"))
print(urlunsplit(("http", "", "", "", "")))
