# Trimming, ports and host names that never raise, bytes give str, quote_plus safe spaces.
from urllib.parse import quote_plus, urlsplit


def attempt(label, f):
    try:
        print(label, "->", repr(f()))
    except Exception as e:
        print(label, "->", type(e).__name__)


attempt("tab inside", lambda: urlsplit("http://h/a\tb").path)
attempt("port -5", lambda: urlsplit("http://h:-5/").port)
attempt("port x", lambda: urlsplit("http://h:x/").port)
attempt("hostname a:b:c", lambda: urlsplit("http://a:b:c/").hostname)
attempt("bytes", lambda: urlsplit(b"http://h/p").path)
attempt("quote_plus safe space", lambda: quote_plus("a b", safe=" "))
attempt("result equals list", lambda: urlsplit("http://h/a") == ["http", "h", "/a", "", ""])
