# 10^6 pack and unpack of a "<HhIfd" record, and pack_into of it into a bytearray.
import struct

fmt = "<HhIfd"
buf = bytearray(struct.calcsize(fmt) * 4)
total = 0
for i in range(1000000):
    rec = struct.pack(fmt, i & 0xFFFF, -(i & 0x7FFF), i, 0.5, i * 0.25)
    a, b, c, d, e = struct.unpack(fmt, rec)
    struct.pack_into(fmt, buf, (i & 3) * 20, a, b, c, d, e)
    total += a + c
print(total, struct.unpack_from(fmt, buf, 20))
