# Deflate output at every level, in the zlib and raw formats and the gzip body, over mixed data.
import zlib
samples = [b"", b"a", b"hello" * 1000, bytes(range(256)) * 40, "压力 3.5 MPa；温度 71 ℃\n".encode() * 300]
for data in samples:
    for level in range(10):
        z = zlib.compress(data, level)
        r = zlib.compress(data, level, -15)
        g = zlib.compress(data, level, 31)
        print(level, len(z), z[:2].hex(), zlib.crc32(z), z[2:] [:-4] == r, zlib.crc32(g[10:]), len(g))
        assert zlib.decompress(z) == data and zlib.decompress(g, 31) == data and zlib.decompress(r, -15) == data
print(zlib.compress(b"x", 6, -9).hex(), zlib.compress(b"x", 6, 15).hex(), zlib.compress(b"x", level=1).hex())
