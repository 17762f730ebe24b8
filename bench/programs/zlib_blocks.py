# Deflate and inflate 10 MB of mixed plant-log text at levels 1, 6 and 9, and both checksums
# over 100 MB.
import zlib

lines = []
for i in range(2000):
    lines.append("站点" + str(i % 37) + " 温度=" + str((i * 7919) % 1000) + " 压力=" + str((i * 104729) % 977) + " OK\n")
block = "".join(lines).encode()
data = (block * (10_000_000 // len(block) + 1))[:10_000_000]
for level in [1, 6, 9]:
    z = zlib.compress(data, level)
    back = zlib.decompress(z)
    print(level, len(z), back == data)
big = data * 10
print(zlib.crc32(big), zlib.adler32(big))
