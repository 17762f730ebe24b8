# Fixed version texts; None takes an argument's default; adler32 of no data gives the start value.
import zlib


def attempt(label, f):
    try:
        print(label, "->", f())
    except Exception as e:
        print(label, "->", type(e).__name__)


print(zlib.ZLIB_VERSION, zlib.ZLIB_RUNTIME_VERSION)
attempt("level None", lambda: zlib.compress(b"x", None) == zlib.compress(b"x"))
attempt("adler32 start", lambda: zlib.adler32(b"", 0xFFFFFFFF))
