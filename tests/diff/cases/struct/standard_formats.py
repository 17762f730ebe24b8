# Standard-size formats packed from random values and read back.
import random
import struct

random.seed(99)
ranges = {"b": (-128, 127), "B": (0, 255), "h": (-32768, 32767), "H": (0, 65535),
          "i": (-2**31, 2**31 - 1), "I": (0, 2**32 - 1), "l": (-2**31, 2**31 - 1), "L": (0, 2**32 - 1),
          "q": (-2**63, 2**63 - 1), "Q": (0, 2**64 - 1)}
for prefix in "<>=!":
    for code, (lo, hi) in ranges.items():
        values = [lo, hi, 0] + [random.randint(lo, hi) for i in range(4)]
        fmt = prefix + str(len(values)) + code
        packed = struct.pack(fmt, *values)
        assert struct.unpack(fmt, packed) == tuple(values)
        print(fmt, struct.calcsize(fmt), packed.hex())
    floats = [random.uniform(-6e4, 6e4) for i in range(3)] + [random.uniform(-1, 1), 0.0, -0.0, 1.5, -2.25]
    for code in "efd":
        fmt = prefix + str(len(floats)) + code
        packed = struct.pack(fmt, *floats)
        print(fmt, packed.hex(), struct.unpack(fmt, packed))
record = struct.pack("<HhIfd", 513, -2, 4000000000, 1.25, -0.1)
print(record.hex(), struct.unpack("<HhIfd", record), struct.calcsize("<HhIfd"))
print(struct.pack(">?c3s5p", 2, b"x", b"abcdef", b"ab").hex(), struct.unpack(">?c3s5p", b"\x02xabc\x02abzz"))
print(struct.pack("<5p", b"abcdefgh"), struct.pack("<0s", b"abc"), struct.unpack("<3p", b"\x09ab"))
print(len(struct.pack("300p", b"x" * 400)), struct.pack("300p", b"x" * 400)[0])
print(struct.pack("<bB", True, False), struct.pack("<d", 3), struct.pack("<q", True), struct.unpack("<?", b"\x02"))
print(struct.pack("=h", -2).hex(), struct.pack(">i", 1).hex(), struct.pack("i", 1).hex(), struct.pack(b"<h", 7))
print(struct.calcsize(""), struct.pack(""), struct.unpack("", b""), struct.calcsize(" 3i "), struct.calcsize("<"))
print(struct.calcsize("ci"), struct.calcsize("ic"), struct.calcsize("<ci"), struct.calcsize("=ci"), struct.calcsize("c0i"))
print(struct.calcsize("bhiqd"), struct.calcsize("<l"), struct.calcsize("P"), struct.calcsize("xq"), struct.calcsize("hq"))
buf = bytearray(b"\xff" * 8)
struct.pack_into("bxi", buf, 0, 1, 2)
print(buf.hex())
buf = bytearray(12)
struct.pack_into("<hh", buf, -4, 5, -6)
struct.pack_into(">H", buf, 2, 258)
print(buf.hex(), struct.unpack_from("<h", b"\x01\x02\x03", -2), struct.unpack_from("<hh", bytes(buf), offset=8))
print(struct.unpack_from(">H", buf, 2), struct.unpack_from("<b", b"\x80junk"))
