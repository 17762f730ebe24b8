# bytes() and bytearray() from counts, buffers and texts; bytearray.extend from buffers (itself
# among them) and iterables; hex with and without a separator.
big = bytes(range(256)) * 2000
for source in [0, 1, 7, 100000, b"", b"abc", bytearray(b"\x00\xff"), big]:
    b = bytes(source)
    a = bytearray(source)
    print(type(b).__name__, len(b), b[:5], b[-3:], type(a).__name__, len(a), a == b, b.count(0))
a = bytearray(b"xy")
c = bytes(a)
a[0] = 0x41
print(c, a)
for text, enc in [("", "utf-8"), ("压力 3.5 MPa", "utf-8"), ("温度", "gbk"), ("café", "latin-1")]:
    print(bytes(text, enc), bytearray(text, encoding=enc), bytes(text, enc, "strict") == text.encode(enc))
for bad in [lambda: bytes("x"), lambda: bytes(-1), lambda: bytearray(3.5), lambda: bytes("é", "ascii")]:
    try:
        bad()
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
ba = bytearray(b"ab")
ba.extend(b"cd")
ba.extend(bytearray(b"ef"))
ba.extend(ba)
ba.extend([1, 2, 255])
ba.extend(x for x in b"gh")
ba.extend(b"")
ba.extend(big)
ba.extend(ba)
print(len(ba), ba[:20], ba[-4:], ba.count(b"ab"))
for bad in [[256], [b"x"], 5, [-1]]:
    try:
        bytearray(b"q").extend(bad)
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
for data in [b"", b"\x00", b"\x0f\xf0\xab", big[:40], bytearray(b"\xde\xad\xbe\xef\x01")]:
    print(data.hex()[:40], len(data.hex()), data.hex(":"), data.hex("-", 2), data.hex(" ", -2))
print(len(big.hex()), big.hex()[-10:], bytes.fromhex(big.hex()) == big)
