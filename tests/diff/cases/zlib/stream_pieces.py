# Decompress objects fed long streams in pieces of many sizes, for every wrapper, with
# truncated, corrupt and foreign streams; Compress objects gathering many pieces.
import zlib

text = "".join("站点%d 温度=%d 压力=%d OK\n" % (i % 37, i * 7919 % 1000, i * 104729 % 977) for i in range(40000)).encode()
noise = bytes((i * 2654435761 >> 13) & 0xFF for i in range(300000))
samples = [b"", b"x", noise, text]


def feed(stream, wbits, step):
    d = zlib.decompressobj(wbits)
    parts = []
    try:
        for at in range(0, len(stream), step):
            parts.append(d.decompress(stream[at:at + step]))
    except zlib.error as e:
        return "error " + type(e).__name__
    if not d.eof:
        return "not at the end"
    out = b"".join(parts)
    return "%d %d" % (len(out), zlib.crc32(out))


for data in samples:
    for wbits, decode in [(15, 15), (31, 31), (-15, -15), (15, 47), (31, 47), (15, 0)]:
        z = zlib.compress(data, 1, wbits)
        for step in [1 if len(z) < 5000 else 997, 4096, 65536, len(z) or 1]:
            print(len(data), wbits, decode, step, feed(z, decode, step))
        if wbits != -15:
            print(" cut", feed(z[:-1], decode, 4096), feed(z[: len(z) // 2], decode, 4096))
            bad = bytearray(z)
            bad[-1 if wbits != 31 else -5] ^= 0x40
            print(" bad sum", feed(bytes(bad), decode, 4096), feed(bytes(bad), decode, 3))
        whole = zlib.decompress(z, decode)
        print(" whole", len(whole) == len(data), whole == data)

# Zlib headers: a preset dictionary, a wrong check, a window over 32 KiB, and a stream fed in
# single bytes after a good header.
good = zlib.compress(text[:5000])
for head in [b"\x78\xbb", b"\x78\x9d", b"\x88\x1c", b"\x08\x1d", b"\x78\x01"]:
    stream = head + good[2:]
    print(head.hex(), feed(stream, 15, len(stream)), feed(stream, 47, 7))
    try:
        print(len(zlib.decompress(stream)))
    except zlib.error as e:
        print("whole", type(e).__name__)
print("empty", feed(b"", 15, 1), zlib.decompressobj().decompress(b""))

c = zlib.compressobj(1)
parts = [c.compress(text[at:at + 3000]) for at in range(0, len(text), 3000)]
parts.append(c.flush())
z = b"".join(parts)
print(len(zlib.decompress(z)) == len(text), zlib.decompress(z) == text)
g = zlib.compressobj(9, zlib.DEFLATED, 31)
gz = g.compress(noise) + g.compress(text) + g.flush()
print(zlib.decompress(gz, 47) == noise + text)
