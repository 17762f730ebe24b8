# SHA-256 of 1 MB through hashlib, fed in 64 KB pieces, twenty times.
import hashlib

data = bytes(range(256)) * 4096
piece = 65536
digest = ""
for i in range(20):
    h = hashlib.sha256()
    for start in range(0, len(data), piece):
        h.update(data[start:start + piece])
    digest = h.hexdigest()
print(digest, hashlib.sha256(data).hexdigest() == digest)
