# HMAC against the published test cases (RFC 2202 and RFC 4231), long keys, copies and
# compare_digest.
import hmac
import hashlib

cases = [
    (b"\x0b" * 20, b"Hi There"),
    (b"Jefe", b"what do ya want for nothing?"),
    (b"\xaa" * 20, b"\xdd" * 50),
    (bytes(range(1, 26)), b"\xcd" * 50),
    (b"\xaa" * 131, b"Test Using Larger Than Block-Size Key - Hash Key First"),
    (b"\xaa" * 131, b"This is a test using a larger than block-size key and a larger than "
                    b"block-size data. The key needs to be hashed before being used by the "
                    b"HMAC algorithm."),
]
for name in ["md5", "sha1", "sha224", "sha256", "sha384", "sha512"]:
    for key, msg in cases:
        print(name, len(key), hmac.new(key, msg, name).hexdigest())

h = hmac.new(b"key", b"The quick brown fox ", hashlib.sha256)
c = h.copy()
c.update(b"jumps over the lazy dog")
print(c.hexdigest())
print(hmac.new(b"key", b"The quick brown fox jumps over the lazy dog", "sha256").hexdigest())
print(h.name, h.digest_size, h.block_size)
print(hmac.digest(b"key", b"msg", "sha1").hex())
print(hmac.new(b"", b"", "md5").hexdigest())

print([hmac.compare_digest(a, b) for a, b in [(b"abc", b"abc"), (b"abc", b"abd"), (b"abc", b"ab"),
                                             ("abc", "abc"), (b"", b""), (bytearray(b"x"), b"x")]])
for bad in [lambda: hmac.compare_digest("abc", b"abc"), lambda: hmac.compare_digest("é", "é"),
            lambda: hmac.new(b"k"), lambda: hmac.new("k", b"m", "sha1")]:
    try:
        bad()
        print("no error")
    except TypeError as e:
        print("TypeError", e)

# PBKDF2 over HMAC (RFC 6070 and a longer SHA-256 key).
print(hashlib.pbkdf2_hmac("sha1", b"password", b"salt", 1).hex())
print(hashlib.pbkdf2_hmac("sha1", b"password", b"salt", 2).hex())
print(hashlib.pbkdf2_hmac("sha256", b"passwordPASSWORDpassword",
                          b"saltSALTsaltSALTsaltSALTsaltSALTsalt", 64, 40).hex())
