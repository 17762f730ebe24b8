# Digests of the standard test messages, incremental updates, copies and the errors.
import hashlib

messages = [b"", b"abc", b"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            b"The quick brown fox jumps over the lazy dog", bytes(range(256)) * 5]
for name in ["md5", "sha1", "sha224", "sha256", "sha384", "sha512"]:
    ctor = getattr(hashlib, name)
    for m in messages:
        h = ctor(m)
        assert h.hexdigest() == hashlib.new(name, m).hexdigest()
        print(name, len(m), h.hexdigest())
    h = ctor()
    print(name, h.name, h.digest_size, h.block_size, len(h.digest()))

# A million "a"s, fed in pieces: the digest must not depend on how the data was split.
h = hashlib.sha256()
piece = b"a" * 1000
for _ in range(1000):
    h.update(piece)
print("million a", h.hexdigest())
print("million a md5", hashlib.md5(b"a" * 1000000).hexdigest())

# A copy continues on its own; the original is not disturbed.
h = hashlib.sha1(b"hello ")
c = h.copy()
c.update(b"world")
h.update(b"there")
print(h.hexdigest(), c.hexdigest())
print(c.hexdigest() == hashlib.sha1(b"hello world").hexdigest())
# digest() twice gives the same value and does not finish the object.
h = hashlib.md5(b"x")
d1 = h.digest()
print(d1 == h.digest(), type(d1).__name__)
h.update(bytearray(b"y"))
print(h.hexdigest() == hashlib.md5(b"xy").hexdigest())
print(hashlib.new("SHA256", b"abc").hexdigest()[:16])
print(sorted(n for n in hashlib.algorithms_guaranteed if not n.startswith("sha3_") and
             not n.startswith("blake") and not n.startswith("shake")))
print(hashlib.sha3_256(b"abc").hexdigest())
print(hashlib.blake2b(b"abc").hexdigest()[:32], hashlib.blake2s(b"abc").hexdigest()[:32])

for bad in [lambda: hashlib.sha256("text"), lambda: hashlib.md5().update("x"),
            lambda: hashlib.new("nosuch"), lambda: hashlib.sha1(5)]:
    try:
        bad()
        print("no error")
    except (TypeError, ValueError) as e:
        print(type(e).__name__, e)
