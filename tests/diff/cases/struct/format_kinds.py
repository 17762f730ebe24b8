# A format is a str or bytes; other values are refused by every function.
import struct

for fmt in ["<i", b"<i", 5, None]:
    for name, call in [("calcsize", lambda f: struct.calcsize(f)),
                       ("pack", lambda f: struct.pack(f, 1)),
                       ("unpack", lambda f: struct.unpack(f, b"\x01\x00\x00\x00"))]:
        try:
            print(repr(fmt), name, call(fmt))
        except TypeError as e:
            print(repr(fmt), name, "TypeError", "unhashable" in str(e))
