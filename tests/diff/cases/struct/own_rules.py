# Failures whose wording is VoraRa's own: the integer range texts name the format character,
# vertical tab is not white space in a format, a too large offset is not an integer, and
# pack_into counts its values with pack's text and takes its buffer and offset as required
# parameters (without them the call's own TypeError, before the format is read); an int beyond
# the double range overflows; native l and L are 4 bytes; a format may be a bytearray.
import struct


def attempt(f, *args):
    try:
        print(f(*args))
    except Exception as e:
        print("struct.error" if isinstance(e, struct.error) else type(e).__name__, e)


attempt(struct.pack, "b", 128)
attempt(struct.pack, "B", 256)
attempt(struct.pack, "Q", -1)
attempt(struct.pack, "<q", 2**63)
attempt(struct.pack, "<Q", 2**64)
attempt(struct.pack, "<I", -2**70)
attempt(struct.pack, "<H", 65536)
attempt(struct.pack, "<i", -2**31 - 1)
attempt(struct.pack, "\x0bi", 1)
attempt(struct.unpack_from, "h", b"\x01\x02\x03", 2**70)
attempt(struct.pack_into, "ii", bytearray(8), 0, 1)
attempt(struct.pack, "<d", 2**1100)
buf = bytearray(4)
attempt(struct.pack_into, "i", buf)
attempt(struct.pack_into, "i")
attempt(struct.pack_into, "q!", buf)
print(buf)
fmt = bytearray(b"<i")
attempt(struct.calcsize, fmt)
attempt(struct.pack, fmt, 1)
attempt(struct.unpack, fmt, b"\x01\x00\x00\x00")
attempt(struct.pack_into, fmt, buf, 0, 7)
attempt(struct.unpack_from, fmt, buf)
print(struct.calcsize("l"), struct.calcsize("L"), struct.calcsize("@2l"))
