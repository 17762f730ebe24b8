# A running digest: pieces are taken when given, digests in between do not end the stream,
# and copies go on apart, for every family (sha2, sha3 and blake2 keep different states).
import hashlib

data = bytes(range(256)) * 300
for name in ["md5", "sha1", "sha256", "sha512", "sha3_256", "sha3_512", "blake2b", "blake2s"]:
    whole = hashlib.new(name, data).hexdigest()
    h = hashlib.new(name)
    seen = []
    for start in range(0, len(data), 7001):
        h.update(data[start:start + 7001])
        seen.append(h.hexdigest()[:8])
    c = h.copy()
    c.update(b"tail")
    print(name, h.hexdigest() == whole, c.hexdigest() == hashlib.new(name, data + b"tail").hexdigest(),
          len(set(seen)) == len(seen))

# A bytearray changed after update() does not change what was hashed.
buf = bytearray(b"first")
h = hashlib.sha256(buf)
buf[:] = b"other"
h.update(buf)
print(h.hexdigest() == hashlib.sha256(b"firstother").hexdigest())
# Empty pieces change nothing; a rejected piece leaves the state as it was.
h = hashlib.sha1(b"ab")
h.update(b"")
try:
    h.update("zz")
except TypeError as e:
    print("TypeError", e)
print(h.hexdigest() == hashlib.sha1(b"ab").hexdigest())
