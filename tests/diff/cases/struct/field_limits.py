# Every integer field at its limits and one past them, in each byte order and as small ints,
# bools and big ints; long records (more values than a short record holds) and native
# alignment read back whole.
import struct

sizes = {"b": 1, "B": 1, "h": 2, "H": 2, "i": 4, "I": 4, "l": 4, "L": 4, "q": 8, "Q": 8}
for prefix in "<>!=":
    for code, size in sizes.items():
        if code.islower():
            lo, hi = -(1 << (8 * size - 1)), (1 << (8 * size - 1)) - 1
        else:
            lo, hi = 0, (1 << (8 * size)) - 1
        fmt = prefix + code
        row = []
        for v in [lo, lo + 1, -1, 0, 1, True, False, hi - 1, hi, 1 << 47, -(1 << 47), 1 << 62]:
            try:
                p = struct.pack(fmt, v)
                row.append(p.hex())
                assert struct.unpack(fmt, p)[0] == v
            except struct.error:
                row.append("E")
        # Past the limits: refused (the range texts are this system's own).
        for v in [lo - 1, hi + 1, 1 << 64, -(1 << 64)]:
            try:
                struct.pack(fmt, v)
                row.append("packed")
            except struct.error:
                row.append("refused")
        print(fmt, row)

# Floats given as ints, bools and big ints; ints refused for floats' fields are none.
print(struct.pack("<dfe", 7, True, 2), struct.pack(">d", 1 << 70).hex(), struct.unpack(">f", struct.pack(">f", 0.1)))
for bad in ["1", None, 1.5j]:
    try:
        struct.pack("<d", bad)
    except struct.error as e:
        print("d", repr(bad), e)
for bad in [1.0, "1", None]:
    try:
        struct.pack("<i", bad)
    except struct.error as e:
        print("i", repr(bad), e)

# Records longer than a short one: 40 and 300 values, and repeated groups.
vals = list(range(-20, 20))
p = struct.pack("<40h", *vals)
print(len(p), struct.unpack("<40h", p) == tuple(vals))
big = struct.unpack(">300B", bytes(range(256)) + bytes(44))
print(len(big), big[:3], big[-3:], sum(big))
mixed = struct.unpack("<" + "bHid" * 6, struct.pack("<" + "bHid" * 6, *([-1, 2, -3, 0.5] * 6)))
print(mixed)

# Native alignment between fields of every width, packed and read back.
for fmt in ["bq", "bhiq", "cdc", "?Hq?", "b3xH", "2bq2h", "hQb"]:
    n = len(struct.unpack(fmt, bytes(struct.calcsize(fmt))))
    print(fmt, struct.calcsize(fmt), n)
rec = struct.pack("@bhiqd", -1, -2, -3, -4, 0.25)
print(rec.hex(), struct.unpack("@bhiqd", rec))

# Into and out of a bytearray at offsets, negative offsets counted from the end.
buf = bytearray(24)
struct.pack_into("<HhIfd", buf, 2, 65535, -32768, 4294967295, -1.5, 1e300)
print(buf.hex(), struct.unpack_from("<HhIfd", buf, 2), struct.unpack_from("<HhIfd", buf, -22))
try:
    struct.pack_into("<HhIfd", buf, 5, 1, 2, 3, 4.0, 5.0)
except struct.error as e:
    print(e)
try:
    struct.pack_into("<HH", buf, 0, 7, 65536)
except struct.error:
    print("refused")

# Formats given as bytes and formats too long to keep, used in turn with a short one.
long_fmt = "<" + "h" * 70
for k in range(3):
    p = struct.pack(long_fmt, *range(k, k + 70))
    q = struct.pack(b">Hq", k, -k)
    print(len(p), struct.unpack(long_fmt, p)[-2:], struct.unpack(b">Hq", q), struct.unpack("<H", p[:2]))
print(struct.calcsize(long_fmt.encode()), struct.calcsize(b"=ii"))
