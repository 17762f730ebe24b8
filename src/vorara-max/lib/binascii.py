# Conversions between binary data and ASCII encodings, on the native base64 and zlib modules.
import base64 as _base64
import zlib as _zlib


class Error(ValueError):
    pass


class Incomplete(Exception):
    pass


def _data(data, name):
    if isinstance(data, str):
        try:
            return data.encode("ascii")
        except UnicodeEncodeError:
            raise ValueError("string argument should contain only ASCII characters")
    if isinstance(data, (bytes, bytearray)):
        return bytes(data)
    raise TypeError("a bytes-like object is required, not '" + type(data).__name__ + "'")


def _binary(data):
    if isinstance(data, (bytes, bytearray)):
        return bytes(data)
    raise TypeError("a bytes-like object is required, not '" + type(data).__name__ + "'")


def hexlify(data, sep=None, bytes_per_sep=1):
    data = _binary(data)
    if sep is None:
        return data.hex().encode("ascii")
    if isinstance(sep, (bytes, bytearray)):
        sep = sep.decode("ascii")
    return data.hex(sep, bytes_per_sep).encode("ascii")


b2a_hex = hexlify


def unhexlify(hexstr):
    data = _data(hexstr, "hexstr")
    if len(data) % 2:
        raise Error("Odd-length string")
    digits = "0123456789abcdefABCDEF"
    for b in data:
        if chr(b) not in digits:
            raise Error("Non-hexadecimal digit found")
    return bytes.fromhex(data.decode("ascii"))


a2b_hex = unhexlify


def b2a_base64(data, *, newline=True):
    out = _base64.b64encode(_binary(data))
    if newline:
        out += b"\n"
    return out


_B64 = frozenset(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")


def a2b_base64(data, *, strict_mode=False):
    data = _data(data, "data")
    if strict_mode:
        try:
            return _base64.b64decode(data, validate=True)
        except ValueError as e:
            raise Error(str(e)) from None
    # Characters outside the alphabet are skipped; data after the closing padding is ignored.
    kept = bytearray()
    pads = 0
    for b in data:
        if b == 61:
            if kept and len(kept) % 4 >= 2:
                pads += 1
                if (len(kept) + pads) % 4 == 0:
                    break
            continue
        if b in _B64:
            if pads:
                pads = 0
            kept.append(b)
    n = len(kept)
    if n % 4 == 1:
        raise Error("Invalid base64-encoded string: number of data characters (" + str(n) +
                    ") cannot be 1 more than a multiple of 4")
    if n % 4 and not (n % 4 + pads >= 4):
        raise Error("Incorrect padding")
    kept += b"=" * ((4 - n % 4) % 4)
    try:
        return _base64.b64decode(bytes(kept))
    except ValueError as e:
        raise Error(str(e)) from None


def crc32(data, crc=0):
    return _zlib.crc32(_binary(data), crc)


def crc_hqx(data, crc):
    crc &= 0xFFFF
    for b in _binary(data):
        crc ^= b << 8
        for _ in range(8):
            if crc & 0x8000:
                crc = ((crc << 1) ^ 0x1021) & 0xFFFF
            else:
                crc = (crc << 1) & 0xFFFF
    return crc


def b2a_qp(data, quotetabs=False, istext=True, header=False):
    data = _binary(data)
    out = bytearray()
    line = 0
    for i in range(len(data)):
        b = data[i]
        if b == 10 and istext:
            out.append(10)
            line = 0
            continue
        if header and b == 32:
            piece = b"_"
        elif (b == 61 or b > 126 or (b < 32 and b not in (9, 10, 13)) or
              (header and b == 95) or ((b == 9 or b == 32) and
                                       (quotetabs or i + 1 == len(data) or data[i + 1] == 10))):
            piece = ("=%02X" % b).encode("ascii")
        else:
            piece = bytes((b,))
        if line + len(piece) > 75:
            out += b"=\n"
            line = 0
        out += piece
        line += len(piece)
    return bytes(out)


def a2b_qp(data, header=False):
    data = _data(data, "data")
    out = bytearray()
    i = 0
    n = len(data)
    while i < n:
        b = data[i]
        if b == 61:
            if i + 1 < n and data[i + 1] == 10:
                i += 2
                continue
            if i + 2 < n and data[i + 1] == 13 and data[i + 2] == 10:
                i += 3
                continue
            pair = data[i + 1:i + 3]
            try:
                out.append(int(pair.decode("ascii"), 16))
                i += 3
                continue
            except ValueError:
                out.append(61)
                i += 1
                continue
        if header and b == 95:
            out.append(32)
        else:
            out.append(b)
        i += 1
    return bytes(out)
