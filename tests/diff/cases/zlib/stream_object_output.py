# A Decompress object answers only when the stream is complete; Compress only at the final flush.
import zlib

data = zlib.compress(b"abcdef" * 50)
d = zlib.decompressobj()
print(len(d.decompress(data[:10])), len(d.decompress(data[10:])), d.eof)
c = zlib.compressobj()
print(len(c.compress(b"abc" * 100)), len(c.flush(zlib.Z_SYNC_FLUSH)) > 0)
try:
    zlib.compressobj(zdict=b"ab")
    print("zdict accepted")
except NotImplementedError:
    print("NotImplementedError")
