# CRC-32 and Adler-32 from their defaults and from given values, continued piece by piece,
# and over empty buffers.
import zlib
data = "设备 A-17 报警：温度过高".encode() * 50 + bytes(range(256))
for start in [None, 0, 1, 12345, -1, 0xFFFF, 0xFFF0FFF0, 2 ** 32 + 5]:
    if start is None:
        c, a = zlib.crc32(data), zlib.adler32(data)
    else:
        c, a = zlib.crc32(data, start), zlib.adler32(data, start)
    cc, aa = (0, 1) if start is None else (start, start)
    for i in range(0, len(data), 97):
        cc = zlib.crc32(data[i:i + 97], cc)
        aa = zlib.adler32(data[i:i + 97], aa)
    print(start, c, a, c == cc, a == aa)
print(zlib.crc32(b""), zlib.adler32(b""), zlib.crc32(b"abc"), zlib.adler32(b"abc"), zlib.crc32(bytearray(b"abc"), 7))
# An empty buffer leaves a CRC as it is, and an Adler-32 whose halves are below 65521.
print([(zlib.crc32(e, v), zlib.adler32(e, v & 0xFFF0FFF0)) for e in (b"", bytearray()) for v in (5, 65521, 65535, 0xFFFFFFFF)])
print(len(zlib.compress(b"")), zlib.decompress(zlib.compress(bytearray())), zlib.decompress(zlib.compress(b"", 9), wbits=15))
for bad in ["text", None, 3]:
    try:
        zlib.crc32(bad)
    except TypeError as e:
        print(e)
