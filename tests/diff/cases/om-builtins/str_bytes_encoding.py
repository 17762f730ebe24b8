# str() of bytes with an encoding (positional or by keyword) decodes in CPython; VoraRa's str()
# takes at most one argument and no keywords, and the bytes' own decode() is the way.
def attempt(label, make):
    try:
        print(label, repr(make()))
    except TypeError as e:
        print(label, "TypeError", e)


data = b"caf\xc3\xa9"
attempt("positional", lambda: str(data, "utf-8"))
attempt("keywords", lambda: str(b"caf\xe9", encoding="latin-1", errors="replace"))
attempt("bytearray", lambda: str(bytearray(b"abc"), "ascii"))
attempt("decode", lambda: data.decode("utf-8"))
attempt("one argument", lambda: str(b"abc"))
