# The messages of every failure the module reports.
import struct


def attempt(f, *args):
    try:
        print(f(*args))
    except Exception as e:
        print("struct.error" if isinstance(e, struct.error) else type(e).__name__, e)


attempt(struct.pack, ">h", 40000)
attempt(struct.pack, "b", 1.0)
attempt(struct.pack, "<d", "x")
attempt(struct.pack, "<f", 1e39)
attempt(struct.pack, "<e", 65520.0)
attempt(struct.pack, "<e", 1e6)
attempt(struct.pack, "s", "abc")
attempt(struct.pack, "p", 5)
attempt(struct.pack, "c", b"ab")
attempt(struct.pack, "c", "a")
attempt(struct.pack, "ii", 1)
attempt(struct.pack, "3x", 1)
attempt(struct.pack, "3 i", 1, 2, 3)
attempt(struct.pack, "3")
attempt(struct.pack, "i<", 1)
attempt(struct.pack, "<P", 1)
attempt(struct.pack, "z")
attempt(struct.pack, 5)
attempt(struct.calcsize, "99999999999999999999i")
attempt(struct.calcsize, "9223372036854775807q")
attempt(struct.unpack, "i", b"abc")
attempt(struct.unpack, "i", "abcd")
attempt(struct.unpack_from, "h", b"\x01\x02\x03", -4)
attempt(struct.unpack_from, "h", b"\x01\x02\x03", 2)
attempt(struct.unpack_from, "h", b"\x01\x02\x03", 1.0)
attempt(struct.unpack_from, "h", [1, 2, 3])
buf = bytearray(4)
attempt(struct.pack_into, "i", b"abcd", 0, 1)
attempt(struct.pack_into, "i", buf, 1, 1)
attempt(struct.pack_into, "i", buf, 0, "x")
attempt(struct.pack_into, "i", buf, -5, 1)
attempt(struct.pack_into, "i", buf, None, 1)
print(buf)
try:
    struct.pack("b", 300)
except struct.error as e:
    print("struct.error caught", struct.error is struct.error)
