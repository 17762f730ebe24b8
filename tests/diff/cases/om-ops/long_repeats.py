# Repetitions long enough to be copied block run by block run: each must equal the same items
# joined one by one, end on a whole block, and leave its operand as it was.
import zlib

def check(label, unit, n, join):
    got = unit * n
    want = join([unit] * n)
    print(label, n, len(got), got == want, type(got).__name__, len(unit))

for n in (262144, 262145, 300001):
    check("bytes1", b"\xab", n, b"".join)
for unit in (b"abc", bytes(range(256)) * 1100, b"\x00\xff" * 131073):
    for n in (2, 87382, 100003):
        if len(unit) * n <= 40_000_000:
            check("bytes", unit, n, b"".join)
ba = bytearray(b"xyz1")
check("bytearray", ba, 70001, lambda parts: bytearray(b"".join(parts)))
print(ba, zlib.crc32(ba * 70001), zlib.crc32(b"xyz1" * 70001))
for unit in ("a", "温度=", "ab" * 70000):
    for n in (3, 43691, 300001):
        if len(unit) * n <= 40_000_000:
            check("str", unit, n, "".join)
check("list", [1, "x"], 20000, lambda parts: [v for p in parts for v in p])
check("tuple", (1, 2.5, None), 11000, lambda parts: tuple(v for p in parts for v in p))
big = [object()] * 40000
print(len(big), big[0] is big[39999])
print(len(b"q" * 0), len("q" * -3), len([0] * 0), (b"ab" * 150000)[-3:], ("温度" * 200000)[-3:])
check("list", list(range(40000)), 3, lambda parts: [v for p in parts for v in p])
