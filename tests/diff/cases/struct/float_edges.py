# binary16, binary32 and binary64 at their edges.
import struct

for x in (1.0, -0.0, 0.0, 65504.0, 65519.0, 2.0**-25, 3 * 2.0**-25, 2.0**-24, 2.0**-14, 6.1e-05,
          0.1, 1 / 3, 1e-8, -1e-8, 1024.5, 2049.0, 2051.0, float("inf"), float("-inf")):
    e = struct.pack("<e", x)
    print(x, e.hex(), struct.unpack("<e", e)[0], struct.pack(">e", x).hex())
for x in (1.0, 0.1, 3.4028234663852886e38, 1e-45, 1e-46, -2.5, float("inf"), float("-inf"), 16777217.0):
    f = struct.pack("<f", x)
    print(x, f.hex(), struct.unpack("<f", f)[0])
for x in (0.1, -1e308, 5e-324, 2.0**53 + 1):
    print(x, struct.pack(">d", x).hex(), struct.unpack(">d", struct.pack(">d", x))[0])
print(struct.unpack("<f", struct.pack("<f", float("nan")))[0], struct.unpack("<e", b"\x00\x7e")[0], struct.unpack("<d", b"\x00" * 6 + b"\xf8\x7f")[0])
print(struct.unpack("<e", b"\x01\x00")[0], struct.unpack("<e", b"\xff\x7b")[0], struct.unpack("<e", b"\x00\xfc")[0])
print(struct.pack("<f", 2**100), struct.pack("<e", 2**10), struct.pack("<d", 2**1000).hex())
