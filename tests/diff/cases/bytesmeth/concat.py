# Concatenation of bytes and bytearray in every pairing and size, the result's type, and its
# type errors.
big = bytes(range(256)) * 3000
for l, r in [(b"", b""), (b"a", b""), (b"", b"b"), (b"ab", bytearray(b"cd")), (bytearray(b"x"), b"yz"),
             (bytearray(), bytearray()), (big, b"!"), (b"?", big), (big, bytearray(big))]:
    out = l + r
    print(type(out).__name__, len(out), out[:4], out[-4:], out[: len(l)] == l, out[len(l):] == r)
acc = b""
for i in range(300):
    acc = acc + bytes([i % 256]) * (i % 7)
print(len(acc), acc.count(b"\x05"), sum(acc) % 65521)
for l, r in [(b"a", "b"), (bytearray(b"a"), 1), (b"a", None), (b"a", [1])]:
    try:
        l + r
    except TypeError as e:
        print("TypeError", e)
