# The texts of zlib.error for streams that are not zlib data, and for one cut short.
import zlib

good = zlib.compress(b"hello hello hello")
bad_checksum = good[:-1] + bytes([good[-1] ^ 1])
for name, data in [("header", b"not zlib data at all"), ("checksum", bad_checksum),
                   ("truncated", good[:5]), ("gzip as zlib", b"\x1f\x8b\x08\x00" + bytes(20))]:
    try:
        zlib.decompress(data)
        print(name, "ok")
    except zlib.error as e:
        print(name, e)
print(zlib.decompress(good))
