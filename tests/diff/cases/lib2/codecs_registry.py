# codecs: lookup and aliases, encode/decode incl. UTF-16/32 with BOMs, transforms (hex, base64, rot13), incremental decoders, error handlers.
import codecs
import io
for name in ("utf8", "UTF-8", "latin-1", "ascii", "utf-16", "utf_16_le", "utf-32-be", "U8", "cp936", "hex", "rot13"):
    print(name, codecs.lookup(name).name)
print(codecs.encode("héllo", "utf-8"), codecs.decode(b"h\xc3\xa9llo", "utf-8"), codecs.encode("abc", "utf-16-le"), codecs.encode("abc", "utf-16-be"))
print(codecs.encode("a€𝄞", "utf-16"), codecs.decode(b"\xff\xfea\x00", "utf-16"), codecs.decode(b"\xfe\xff\x00a", "utf-16"), codecs.decode(codecs.encode("a€𝄞", "utf-16"), "utf-16"))
print(codecs.encode("aé", "utf-32"), codecs.decode(codecs.encode("x𝄞", "utf-32-be"), "utf-32-be"), codecs.encode("é", "utf-8-sig"), codecs.decode(b"\xef\xbb\xbfhi", "utf-8-sig"))
print(codecs.encode(b"\x00\xffab", "hex"), codecs.decode(b"00ff6162", "hex"), codecs.encode(b"hello", "base64"), codecs.decode(b"aGVsbG8=\n", "base64"), codecs.encode("Hello, World!", "rot13"))
print(codecs.BOM_UTF8, codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE, codecs.BOM_UTF32_BE)
dec = codecs.getincrementaldecoder("utf-8")()
data = "ä€𝄞".encode("utf-8")
print([dec.decode(data[i:i + 1]) for i in range(len(data))], dec.decode(b"", final=True))
dec16 = codecs.getincrementaldecoder("utf-16")()
raw = codecs.encode("hi€", "utf-16")
print([dec16.decode(raw[i:i + 1]) for i in range(len(raw))])
print(list(codecs.iterdecode([b"\xc3", b"\xa9t\xc3", b"\xa9"], "utf-8")), b"".join(codecs.iterencode(["a", "é"], "utf-16-le")))
enc = codecs.getincrementalencoder("utf-16")()
print(enc.encode("a"), enc.encode("b"))
print(codecs.encode("aé€", "ascii", "replace"), codecs.encode("aé€", "ascii", "ignore"), codecs.encode("aé€", "ascii", "xmlcharrefreplace"), codecs.encode("aé€", "ascii", "backslashreplace"))
print(codecs.decode(b"a\xffb", "utf-8", "replace"), codecs.decode(b"a\xffb", "utf-8", "ignore"), codecs.decode(b"a\xffb", "utf-8", "backslashreplace"))
codecs.register_error("mark", lambda e: ("<?>", e.end))
print(codecs.encode("aé", "ascii", "mark"), codecs.lookup_error("mark") is not None)
for bad in (lambda: codecs.lookup("no-such-codec"), lambda: codecs.lookup_error("nope"), lambda: codecs.decode(b"\xff", "utf-8"), lambda: codecs.decode(b"abc", "hex")):
    try:
        bad()
    except (LookupError, UnicodeDecodeError, ValueError) as e:
        print(type(e).__name__)
w = codecs.getwriter("utf-16-le")(io.BytesIO())
w.write("ok")
print(w.stream.getvalue())
r = codecs.getreader("utf-8")(io.BytesIO("line1\nline2\n".encode()))
print(r.readline(), r.read())
def search(name):
    if name == "myalias":
        return codecs.lookup("latin-1")
    return None
codecs.register(search)
print(codecs.encode("é", "myalias"))
