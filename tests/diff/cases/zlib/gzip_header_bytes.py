# The gzip header's OS byte and extra flags; the zlib header byte whatever wbits says.
import zlib

g0 = zlib.compress(b"abc", 0, 31)
g9 = zlib.compress(b"abc", 9, 31)
print(g0[8], g0[9], g9[8], g9[9])
print(zlib.compress(b"abc", 6, 9)[0])
