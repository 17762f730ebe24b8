# Failures whose wording is VoraRa's own: the integer range texts name the format character,
# vertical tab is not white space in a format, a too large offset is not an integer, and
# pack_into counts its values with pack's text; an int beyond the double range overflows;
# native l and L are 4 bytes.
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
print(struct.calcsize("l"), struct.calcsize("L"), struct.calcsize("@2l"))
