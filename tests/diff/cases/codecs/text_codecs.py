# The four codecs with every handler.
print("中".encode("gbk"), "中".encode(), "中".encode("latin_1", "xmlcharrefreplace"), "中".encode("ascii", "backslashreplace"))
print("é".encode("ascii", "replace"), "aéb".encode("ascii", "ignore"), "é".encode(" Latin 1 "), "abc".encode("ascii", "nonsense"))
print(b"\xd6\x30".decode("gbk", "replace"), b"\xd6\xd0\xce\xc4".decode("GB2312"), b"a\xffb".decode("utf-8", "replace"))
print(b"\xe4\xb8".decode("utf-8", "backslashreplace"), b"\xe9".decode("latin-1"), b"a\x80".decode("ascii", "ignore"))
for text, enc in [("é", "ascii"), ("aéé", "ascii"), ("€", "gbk"), ("a€", "GB2312"), ("x", "utf-16")]:
    try:
        print(text.encode(enc))
    except (UnicodeEncodeError, LookupError) as e:
        print(type(e).__name__, e)
try:
    "é".encode("ascii", "nonsense")
except LookupError as e:
    print("LookupError", e)
for data, enc in [(b"\xe4\xb8", "utf-8"), (b"\x80", "utf-8"), (b"\xe4x", "utf-8"), (b"\xd6", "gbk"), (b"\x80", "ascii")]:
    try:
        print(data.decode(enc))
    except UnicodeDecodeError as e:
        print("UnicodeDecodeError", e)
