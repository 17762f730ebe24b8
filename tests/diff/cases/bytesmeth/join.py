# join over items of every size and kind, with and without a separator, from lists, tuples
# and generators, on bytes and bytearray receivers, and its type errors.
big = bytes(range(256)) * 4096
chunks = [big[i:i + 65536] for i in range(0, len(big), 65536)]
cases = [
    (b"", []),
    (b", ", []),
    (b"--", [b"only"]),
    (b"", [b"", b"", b""]),
    (b"/", [b"", b""]),
    (b"\x00", [b"a", bytearray(b"\xffb"), b"", "压".encode()]),
    (b"", chunks),
    (b"SEP", chunks),
    (b"", [c[:1000] for c in chunks]),
    (b"ab", tuple(bytearray(c[:7]) for c in chunks)),
]
for sep, items in cases:
    out = sep.join(items)
    print(type(out).__name__, len(out), out[:24], out[-8:], hash(out) == hash(bytes(out)))
    ba = bytearray(sep).join(items)
    print(type(ba).__name__, len(ba), ba[:16])
print(len(b"::".join(c[:10] for c in chunks)), len(bytearray(b"").join(bytes([i]) for i in range(200))))
joined = b"".join(chunks)
print(joined == big, b"".join([joined]) is not None, len(b"|".join([joined, joined])))
for bad in [[b"a", 1], [b"a", b"b", "c"], [None], [b"x", 2.5]]:
    try:
        b"-".join(bad)
    except TypeError as e:
        print("TypeError", e)
try:
    b"".join(5)
except TypeError as e:
    print("TypeError", type(e).__name__)
