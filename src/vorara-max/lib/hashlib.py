# Message digests: md5, the sha1 and sha2 families, sha3 and blake2. Each piece goes to a
# running native digest as it comes, so nothing of the stream is kept.
import zlib as _native

_SIZES = {
    "md5": (16, 64), "sha1": (20, 64), "sha224": (28, 64), "sha256": (32, 64),
    "sha384": (48, 128), "sha512": (64, 128), "sha3_224": (28, 144), "sha3_256": (32, 136),
    "sha3_384": (48, 104), "sha3_512": (64, 72), "blake2b": (64, 128), "blake2s": (32, 64),
}

algorithms_guaranteed = frozenset(_SIZES)
algorithms_available = frozenset(_SIZES)


def _as_bytes(data):
    if isinstance(data, str):
        raise TypeError("Strings must be encoded before hashing")
    if isinstance(data, (bytes, bytearray)):
        return data
    raise TypeError("object supporting the buffer API required")


class _Hash:
    def __init__(self, name, data=b""):
        self.name = name
        self.digest_size = _SIZES[name][0]
        self.block_size = _SIZES[name][1]
        self._state = _native._digest_state(name)
        self._state.update(_as_bytes(data))

    def update(self, data):
        self._state.update(_as_bytes(data))

    def digest(self):
        return self._state.digest()

    def hexdigest(self):
        return self.digest().hex()

    def copy(self):
        other = _Hash(self.name)
        other._state = self._state.copy()
        return other

    def __repr__(self):
        return "<" + self.name + " _hashlib.HASH object>"


def new(name, data=b"", **kwargs):
    if not isinstance(name, str):
        raise TypeError("new() argument 'name' must be str, not " + type(name).__name__)
    key = name.lower()
    if key not in _SIZES:
        raise ValueError("unsupported hash type " + name)
    return _Hash(key, data)


def md5(data=b"", **kwargs):
    return _Hash("md5", data)


def sha1(data=b"", **kwargs):
    return _Hash("sha1", data)


def sha224(data=b"", **kwargs):
    return _Hash("sha224", data)


def sha256(data=b"", **kwargs):
    return _Hash("sha256", data)


def sha384(data=b"", **kwargs):
    return _Hash("sha384", data)


def sha512(data=b"", **kwargs):
    return _Hash("sha512", data)


def sha3_224(data=b"", **kwargs):
    return _Hash("sha3_224", data)


def sha3_256(data=b"", **kwargs):
    return _Hash("sha3_256", data)


def sha3_384(data=b"", **kwargs):
    return _Hash("sha3_384", data)


def sha3_512(data=b"", **kwargs):
    return _Hash("sha3_512", data)


def blake2b(data=b"", **kwargs):
    return _Hash("blake2b", data)


def blake2s(data=b"", **kwargs):
    return _Hash("blake2s", data)


def file_digest(fileobj, digest):
    h = new(digest) if isinstance(digest, str) else digest()
    while True:
        chunk = fileobj.read(65536)
        if not chunk:
            break
        h.update(chunk)
    return h


def pbkdf2_hmac(hash_name, password, salt, iterations, dklen=None):
    import hmac as _hmac
    password = bytes(_as_bytes(password))
    salt = bytes(_as_bytes(salt))
    if iterations < 1:
        raise ValueError("iteration value must be greater than 0.")
    size = new(hash_name).digest_size
    if dklen is None:
        dklen = size
    if dklen < 1:
        raise ValueError("key length must be greater than 0.")
    out = bytearray()
    block = 1
    while len(out) < dklen:
        u = _hmac.new(password, salt + block.to_bytes(4, "big"), hash_name).digest()
        acc = int.from_bytes(u, "big")
        for _ in range(iterations - 1):
            u = _hmac.new(password, u, hash_name).digest()
            acc ^= int.from_bytes(u, "big")
        out += acc.to_bytes(size, "big")
        block += 1
    return bytes(out[:dklen])
