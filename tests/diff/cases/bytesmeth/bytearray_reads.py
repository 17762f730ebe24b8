# bytearray read methods on a long buffer, with the receiver also as an argument, and results
# that stay as they were when the buffer changes afterwards.
buf = bytearray(b"field=value;" * 20000 + b"\n")
total = 0
for i in range(500):
    total += buf.find(b";", i * 7) + buf.rfind(b"=", 0, i * 11 + 1) + buf.count(b"v", i, i + 100)
    total += buf.startswith(b"field", i * 12) + buf.endswith(b"\n") + buf.index(b"value", i)
print(total, len(buf), buf.isdigit(), buf[:12].isalpha(), buf.hex()[:16])
ba = bytearray(b"ab-ab")
print(ba.find(ba), ba.count(ba[:2]), ba.join([ba, ba]), ba.split(ba[2:3]), ba.replace(ba[:2], ba), ba.startswith(ba))
parts = ba.split(b"-")
upper = ba.upper()
joined = bytearray(b",").join([ba, b"x"])
stripped = ba.strip(b"a")
ba[0] = ord("Z")
ba.extend(b"!!")
print(parts, upper, joined, stripped, ba, ba.rsplit(b"-", 1), ba.lstrip(b"Z"))
empty = bytearray()
print(empty.find(b""), empty.split(), empty.hex(), empty.upper(), empty.join([]), empty.count(b""))
print(buf.decode("ascii")[-13:], len(buf.split(b";")), buf.replace(b"e", b"")[:10])
