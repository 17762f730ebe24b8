# Keyed message authentication over hashlib's digests.
import hashlib as _hashlib

digest_size = None


def _digest_maker(digestmod):
    if digestmod is None or digestmod == "":
        raise TypeError("Missing required parameter 'digestmod'.")
    if isinstance(digestmod, str):
        return lambda data=b"": _hashlib.new(digestmod, data)
    if hasattr(digestmod, "new"):
        return digestmod.new
    return digestmod


# Passed as the key, makes an empty object for copy() to fill.
_COPY = object()


class HMAC:
    blocksize = 64

    def __init__(self, key, msg=None, digestmod=""):
        if key is _COPY:
            return
        if not isinstance(key, (bytes, bytearray)):
            raise TypeError("key: expected bytes or bytearray, but got '" + type(key).__name__ + "'")
        maker = _digest_maker(digestmod)
        self._maker = maker
        self._outer = maker()
        self._inner = maker()
        self.digest_size = self._inner.digest_size
        block = self._inner.block_size
        self.block_size = block
        key = bytes(key)
        if len(key) > block:
            key = maker(key).digest()
        key = key + bytes(block - len(key))
        self._outer.update(bytes([b ^ 0x5C for b in key]))
        self._inner.update(bytes([b ^ 0x36 for b in key]))
        if msg is not None:
            self.update(msg)

    @property
    def name(self):
        return "hmac-" + self._inner.name

    def update(self, msg):
        self._inner.update(msg)

    def copy(self):
        other = HMAC(_COPY)
        other._maker = self._maker
        other.digest_size = self.digest_size
        other.block_size = self.block_size
        other._inner = self._inner.copy()
        other._outer = self._outer.copy()
        return other

    def digest(self):
        h = self._outer.copy()
        h.update(self._inner.digest())
        return h.digest()

    def hexdigest(self):
        return self.digest().hex()


def new(key, msg=None, digestmod=""):
    return HMAC(key, msg, digestmod)


def digest(key, msg, digest):
    return HMAC(key, msg, digest).digest()


def compare_digest(a, b):
    if isinstance(a, str) and isinstance(b, str):
        for c in a + b:
            if ord(c) > 127:
                raise TypeError("comparing strings with non-ASCII characters is not supported")
        a = a.encode("ascii")
        b = b.encode("ascii")
    elif isinstance(a, str) or isinstance(b, str):
        raise TypeError("a bytes-like object is required, not 'str'")
    elif not (isinstance(a, (bytes, bytearray)) and isinstance(b, (bytes, bytearray))):
        raise TypeError("unsupported operand types(s) or combination of types: '" +
                        type(a).__name__ + "' and '" + type(b).__name__ + "'")
    # Every byte is looked at, whatever the first difference, so the time says nothing.
    result = len(a) ^ len(b)
    if len(a) != len(b):
        b = a
    for i in range(len(a)):
        result |= a[i] ^ b[i]
    return result == 0
