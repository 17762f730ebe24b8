# allow_fragments given as None takes its default (true), as an optional argument that is not
# given does; False and 0 still keep the "#" in the path.
from urllib.parse import urlparse, urlsplit

for flag in [None, False, 0, 1]:
    print(repr(flag), urlsplit("http://h/p#f", "", flag), urlparse("x#y", "", flag).fragment)
