# Codec registry and helpers: lookup() of the text encodings the runtime knows (UTF-8, ASCII,
# Latin-1, GBK natively; UTF-16 and UTF-32 here) and of the bytes/str transforms hex, base64
# and rot13; incremental encoders and decoders, stream readers and writers, error handlers,
# BOM constants and codecs.open().

__all__ = ["register", "lookup", "open", "EncodedFile", "BOM", "BOM_BE", "BOM_LE", "BOM32_BE",
           "BOM32_LE", "BOM64_BE", "BOM64_LE", "BOM_UTF8", "BOM_UTF16", "BOM_UTF16_LE",
           "BOM_UTF16_BE", "BOM_UTF32", "BOM_UTF32_LE", "BOM_UTF32_BE", "CodecInfo", "Codec",
           "IncrementalEncoder", "IncrementalDecoder", "StreamReader", "StreamWriter",
           "StreamReaderWriter", "StreamRecoder", "getencoder", "getdecoder",
           "getincrementalencoder", "getincrementaldecoder", "getreader", "getwriter", "encode",
           "decode", "iterencode", "iterdecode", "strict_errors", "ignore_errors",
           "replace_errors", "xmlcharrefreplace_errors", "backslashreplace_errors",
           "namereplace_errors", "register_error", "lookup_error", "unregister"]

import builtins

_open = builtins.open

BOM_UTF8 = b"\xef\xbb\xbf"
BOM_UTF16_LE = b"\xff\xfe"
BOM_UTF16_BE = b"\xfe\xff"
BOM_UTF32_LE = b"\xff\xfe\x00\x00"
BOM_UTF32_BE = b"\x00\x00\xfe\xff"
# The machine's byte order is little-endian.
BOM_UTF16 = BOM_UTF16_LE
BOM_UTF32 = BOM_UTF32_LE
BOM = BOM_UTF16
BOM_LE = BOM_UTF16_LE
BOM_BE = BOM_UTF16_BE
BOM32_LE = BOM_UTF16_LE
BOM32_BE = BOM_UTF16_BE
BOM64_LE = BOM_UTF32_LE
BOM64_BE = BOM_UTF32_BE


class CodecInfo(tuple):
    _is_text_encoding = True

    def __new__(cls, encode, decode, streamreader=None, streamwriter=None, incrementalencoder=None,
                incrementaldecoder=None, name=None, *, _is_text_encoding=None):
        self = tuple.__new__(cls, (encode, decode, streamreader, streamwriter))
        self.name = name
        self.encode = encode
        self.decode = decode
        self.incrementalencoder = incrementalencoder
        self.incrementaldecoder = incrementaldecoder
        self.streamwriter = streamwriter
        self.streamreader = streamreader
        if _is_text_encoding is not None:
            self._is_text_encoding = _is_text_encoding
        return self

    def __repr__(self):
        return "<codecs.CodecInfo object for encoding " + str(self.name) + ">"


class Codec:
    def encode(self, input, errors="strict"):
        raise NotImplementedError

    def decode(self, input, errors="strict"):
        raise NotImplementedError


class IncrementalEncoder:
    def __init__(self, errors="strict"):
        self.errors = errors
        self.buffer = ""

    def encode(self, input, final=False):
        raise NotImplementedError

    def reset(self):
        pass

    def getstate(self):
        return 0

    def setstate(self, state):
        pass


class IncrementalDecoder:
    def __init__(self, errors="strict"):
        self.errors = errors

    def decode(self, input, final=False):
        raise NotImplementedError

    def reset(self):
        pass

    def getstate(self):
        return (b"", 0)

    def setstate(self, state):
        pass


class BufferedIncrementalDecoder(IncrementalDecoder):
    # Keeps the bytes of an unfinished character until the next call.
    def __init__(self, errors="strict"):
        IncrementalDecoder.__init__(self, errors)
        self.buffer = b""

    def _buffer_decode(self, input, errors, final):
        raise NotImplementedError

    def decode(self, input, final=False):
        data = self.buffer + bytes(input)
        result, consumed = self._buffer_decode(data, self.errors, final)
        self.buffer = data[consumed:]
        return result

    def reset(self):
        self.buffer = b""

    def getstate(self):
        return (self.buffer, 0)

    def setstate(self, state):
        self.buffer = state[0]


class BufferedIncrementalEncoder(IncrementalEncoder):
    def _buffer_encode(self, input, errors, final):
        raise NotImplementedError

    def encode(self, input, final=False):
        data = self.buffer + input
        result, consumed = self._buffer_encode(data, self.errors, final)
        self.buffer = data[consumed:]
        return result

    def reset(self):
        self.buffer = ""


# -- error handlers ---------------------------------------------------------------------------

def strict_errors(exc):
    raise exc


def ignore_errors(exc):
    return ("", exc.end)


def replace_errors(exc):
    if isinstance(exc, UnicodeDecodeError):
        return ("\ufffd", exc.end)
    return ("?" * (exc.end - exc.start), exc.end)


def backslashreplace_errors(exc):
    if isinstance(exc, UnicodeDecodeError):
        return ("".join("\\x%02x" % b for b in exc.object[exc.start:exc.end]), exc.end)
    out = []
    for c in exc.object[exc.start:exc.end]:
        n = ord(c)
        if n < 0x100:
            out.append("\\x%02x" % n)
        elif n < 0x10000:
            out.append("\\u%04x" % n)
        else:
            out.append("\\U%08x" % n)
    return ("".join(out), exc.end)


def xmlcharrefreplace_errors(exc):
    if isinstance(exc, UnicodeDecodeError):
        raise TypeError("don't know how to handle UnicodeDecodeError in error callback")
    return ("".join("&#" + str(ord(c)) + ";" for c in exc.object[exc.start:exc.end]), exc.end)


def namereplace_errors(exc):
    return backslashreplace_errors(exc)


_error_handlers = {
    "strict": strict_errors, "ignore": ignore_errors, "replace": replace_errors,
    "backslashreplace": backslashreplace_errors, "xmlcharrefreplace": xmlcharrefreplace_errors,
    "namereplace": namereplace_errors,
}


def register_error(name, error_handler):
    if not callable(error_handler):
        raise TypeError("handler must be callable")
    _error_handlers[name] = error_handler


def lookup_error(name):
    if name not in _error_handlers:
        raise LookupError("unknown error handler name '" + name + "'")
    return _error_handlers[name]


# -- UTF-16 and UTF-32 ----------------------------------------------------------------------------

def _utf16_encode(text, errors, big, bom):
    out = bytearray()
    if bom:
        out += BOM_UTF16_BE if big else BOM_UTF16_LE
    for c in text:
        n = ord(c)
        if 0xD800 <= n <= 0xDFFF and errors != "surrogatepass":
            err = UnicodeEncodeError("utf-16-be" if big else "utf-16-le", text, text.index(c), text.index(c) + 1, "surrogates not allowed")
            rep, _ = lookup_error(errors)(err)
            for r in rep:
                out += _unit16(ord(r), big)
            continue
        if n >= 0x10000:
            n -= 0x10000
            out += _unit16(0xD800 | (n >> 10), big)
            out += _unit16(0xDC00 | (n & 0x3FF), big)
        else:
            out += _unit16(n, big)
    return bytes(out)


def _unit16(n, big):
    if big:
        return bytes([(n >> 8) & 0xFF, n & 0xFF])
    return bytes([n & 0xFF, (n >> 8) & 0xFF])


def _utf16_decode(data, errors, big, final, name):
    # Returns (text, bytes consumed); an unfinished unit or surrogate pair waits unless final.
    out = []
    i = 0
    n = len(data)
    while i + 1 < n:
        if big:
            u = (data[i] << 8) | data[i + 1]
        else:
            u = data[i] | (data[i + 1] << 8)
        if 0xD800 <= u <= 0xDBFF:
            if i + 3 >= n:
                if not final:
                    break
                out.append(_decode_error(name, data, i, n, "unexpected end of data", errors))
                i = n
                break
            if big:
                u2 = (data[i + 2] << 8) | data[i + 3]
            else:
                u2 = data[i + 2] | (data[i + 3] << 8)
            if 0xDC00 <= u2 <= 0xDFFF:
                out.append(chr(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00)))
                i += 4
                continue
            out.append(_decode_error(name, data, i, i + 2, "illegal UTF-16 surrogate", errors))
            i += 2
            continue
        if 0xDC00 <= u <= 0xDFFF:
            out.append(_decode_error(name, data, i, i + 2, "illegal encoding", errors))
            i += 2
            continue
        out.append(chr(u))
        i += 2
    if final and i < n:
        out.append(_decode_error(name, data, i, n, "truncated data", errors))
        i = n
    return "".join(out), i


def _decode_error(name, data, start, end, reason, errors):
    err = UnicodeDecodeError(name, bytes(data), start, end, reason)
    rep, _ = lookup_error(errors)(err)
    return rep


def _utf32_encode(text, errors, big, bom):
    out = bytearray()
    if bom:
        out += BOM_UTF32_BE if big else BOM_UTF32_LE
    for c in text:
        n = ord(c)
        b = bytes([(n >> 24) & 0xFF, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF])
        out += b if big else b[::-1]
    return bytes(out)


def _utf32_decode(data, errors, big, final, name):
    out = []
    i = 0
    n = len(data)
    while i + 3 < n:
        q = data[i:i + 4]
        if not big:
            q = q[::-1]
        u = (q[0] << 24) | (q[1] << 16) | (q[2] << 8) | q[3]
        if u > 0x10FFFF or 0xD800 <= u <= 0xDFFF:
            out.append(_decode_error(name, data, i, i + 4, "code point not in range(0x110000)" if u > 0x10FFFF else "code point in surrogate code point range(0xd800, 0xe000)", errors))
        else:
            out.append(chr(u))
        i += 4
    if final and i < n:
        out.append(_decode_error(name, data, i, n, "truncated data", errors))
        i = n
    return "".join(out), i


def _bom_decoder(name, decode_fn, bom_le, bom_be):
    # A decoder that reads the byte order from a leading BOM (little-endian without one).
    class Decoder(BufferedIncrementalDecoder):
        def __init__(self, errors="strict"):
            BufferedIncrementalDecoder.__init__(self, errors)
            self.big = None

        def _buffer_decode(self, data, errors, final):
            skip = 0
            if self.big is None:
                if len(data) < len(bom_le) and not final:
                    return "", 0
                if data[:len(bom_be)] == bom_be:
                    self.big = True
                    skip = len(bom_be)
                elif data[:len(bom_le)] == bom_le:
                    self.big = False
                    skip = len(bom_le)
                else:
                    self.big = False
            text, used = decode_fn(data[skip:], errors, self.big, final, name)
            return text, used + skip

        def reset(self):
            BufferedIncrementalDecoder.reset(self)
            self.big = None
    return Decoder


def _fixed_decoder(name, decode_fn, big):
    class Decoder(BufferedIncrementalDecoder):
        def _buffer_decode(self, data, errors, final):
            return decode_fn(data, errors, big, final, name)
    return Decoder


# -- the native text encodings ----------------------------------------------------------------

def _utf8_pending(data):
    # How many bytes at the end start a character that is not complete yet.
    n = len(data)
    for back in range(1, min(3, n) + 1):
        b = data[n - back]
        if b & 0xC0 == 0x80:
            continue
        if b >= 0xF0:
            need = 4
        elif b >= 0xE0:
            need = 3
        elif b >= 0xC0:
            need = 2
        else:
            need = 1
        return back if need > back else 0
    return 0


_NATIVE_ENCODE_ERRORS = ("strict", "ignore", "replace", "xmlcharrefreplace", "backslashreplace")
_NATIVE_DECODE_ERRORS = ("strict", "ignore", "replace", "backslashreplace")


class _EncodeError(UnicodeEncodeError):
    # Carries the position attributes an error handler reads.
    def __init__(self, encoding, object, start, end, reason):
        super().__init__(encoding, object, start, end, reason)
        self.encoding = encoding
        self.object = object
        self.start = start
        self.end = end
        self.reason = reason


class _DecodeError(UnicodeDecodeError):
    def __init__(self, encoding, object, start, end, reason):
        super().__init__(encoding, object, start, end, reason)
        self.encoding = encoding
        self.object = object
        self.start = start
        self.end = end
        self.reason = reason


def _encode_text(text, name, errors):
    if errors in _NATIVE_ENCODE_ERRORS:
        return text.encode(name, errors)
    handler = lookup_error(errors)
    out = []
    i = 0
    n = len(text)
    while i < n:
        try:
            out.append(text[i].encode(name))
            i += 1
            continue
        except UnicodeEncodeError:
            pass
        j = i + 1
        while j < n:
            try:
                text[j].encode(name)
                break
            except UnicodeEncodeError:
                j += 1
        reason = "ordinal not in range(128)" if name == "ascii" else ("ordinal not in range(256)" if name == "latin-1" else "illegal multibyte sequence")
        replacement, pos = handler(_EncodeError(name, text, i, j, reason))
        out.append(replacement.encode(name) if isinstance(replacement, str) else bytes(replacement))
        i = pos if pos >= 0 else n + pos
    return b"".join(out)


def _decode_bytes(data, name, errors):
    if errors in _NATIVE_DECODE_ERRORS:
        return data.decode(name, errors)
    try:
        return data.decode(name)
    except UnicodeDecodeError:
        pass
    handler = lookup_error(errors)
    widest = 4 if name == "utf-8" else (2 if name == "gbk" else 1)
    out = []
    i = 0
    n = len(data)
    while i < n:
        done = False
        for width in range(1, widest + 1):
            if i + width > n:
                break
            try:
                out.append(data[i:i + width].decode(name))
                i += width
                done = True
                break
            except UnicodeDecodeError:
                pass
        if done:
            continue
        reason = "ordinal not in range(128)" if name == "ascii" else "invalid start byte"
        replacement, pos = handler(_DecodeError(name, data, i, i + 1, reason))
        out.append(replacement)
        i = pos if pos >= 0 else n + pos
    return "".join(out)


def _native_codec(name):
    def encode(input, errors="strict"):
        return (_encode_text(input, name, errors), len(input))

    def decode(input, errors="strict"):
        data = bytes(input)
        return (_decode_bytes(data, name, errors), len(data))

    class Encoder(IncrementalEncoder):
        def encode(self, input, final=False):
            return _encode_text(input, name, self.errors)

    class Decoder(BufferedIncrementalDecoder):
        def _buffer_decode(self, data, errors, final):
            keep = 0
            if not final:
                if name == "utf-8":
                    keep = _utf8_pending(data)
                elif name == "gbk" and data:
                    # A lead byte at the end waits for its trail byte.
                    i = 0
                    while i < len(data):
                        if data[i] >= 0x81 and i + 1 >= len(data):
                            keep = 1
                            break
                        i += 2 if data[i] >= 0x81 else 1
            part = data[:len(data) - keep]
            return _decode_bytes(part, name, errors), len(part)

    return CodecInfo(encode, decode, incrementalencoder=Encoder, incrementaldecoder=Decoder, name=name)


def _utf8_sig_codec():
    def encode(input, errors="strict"):
        return (BOM_UTF8 + input.encode("utf-8", errors), len(input))

    def decode(input, errors="strict"):
        data = bytes(input)
        skip = 3 if data[:3] == BOM_UTF8 else 0
        return (data[skip:].decode("utf-8", errors), len(data))

    class Encoder(IncrementalEncoder):
        def __init__(self, errors="strict"):
            IncrementalEncoder.__init__(self, errors)
            self.first = True

        def encode(self, input, final=False):
            if self.first:
                self.first = False
                return BOM_UTF8 + input.encode("utf-8", self.errors)
            return input.encode("utf-8", self.errors)

        def reset(self):
            self.first = True

    class Decoder(BufferedIncrementalDecoder):
        def __init__(self, errors="strict"):
            BufferedIncrementalDecoder.__init__(self, errors)
            self.first = True

        def _buffer_decode(self, data, errors, final):
            skip = 0
            if self.first:
                if len(data) < 3 and BOM_UTF8.startswith(data) and not final:
                    return "", 0
                self.first = False
                if data[:3] == BOM_UTF8:
                    skip = 3
            keep = 0 if final else _utf8_pending(data[skip:])
            part = data[skip:len(data) - keep]
            return part.decode("utf-8", errors), skip + len(part)

        def reset(self):
            BufferedIncrementalDecoder.reset(self)
            self.first = True

    return CodecInfo(encode, decode, incrementalencoder=Encoder, incrementaldecoder=Decoder, name="utf-8-sig")


def _utf16_codec(name, big):
    bom = big is None
    order = False if big is None else big

    def encode(input, errors="strict"):
        return (_utf16_encode(input, errors, order, bom), len(input))

    def decode(input, errors="strict"):
        data = bytes(input)
        if bom:
            d = _bom_decoder(name, _utf16_decode, BOM_UTF16_LE, BOM_UTF16_BE)(errors)
            return (d.decode(data, True), len(data))
        text, used = _utf16_decode(data, errors, order, True, name)
        return (text, used)

    class Encoder(IncrementalEncoder):
        def __init__(self, errors="strict"):
            IncrementalEncoder.__init__(self, errors)
            self.first = True

        def encode(self, input, final=False):
            out = _utf16_encode(input, self.errors, order, bom and self.first)
            self.first = False
            return out

        def reset(self):
            self.first = True

    dec = _bom_decoder(name, _utf16_decode, BOM_UTF16_LE, BOM_UTF16_BE) if bom else _fixed_decoder(name, _utf16_decode, order)
    return CodecInfo(encode, decode, incrementalencoder=Encoder, incrementaldecoder=dec, name=name)


def _utf32_codec(name, big):
    bom = big is None
    order = False if big is None else big

    def encode(input, errors="strict"):
        return (_utf32_encode(input, errors, order, bom), len(input))

    def decode(input, errors="strict"):
        data = bytes(input)
        if bom:
            d = _bom_decoder(name, _utf32_decode, BOM_UTF32_LE, BOM_UTF32_BE)(errors)
            return (d.decode(data, True), len(data))
        text, used = _utf32_decode(data, errors, order, True, name)
        return (text, used)

    class Encoder(IncrementalEncoder):
        def __init__(self, errors="strict"):
            IncrementalEncoder.__init__(self, errors)
            self.first = True

        def encode(self, input, final=False):
            out = _utf32_encode(input, self.errors, order, bom and self.first)
            self.first = False
            return out

        def reset(self):
            self.first = True

    dec = _bom_decoder(name, _utf32_decode, BOM_UTF32_LE, BOM_UTF32_BE) if bom else _fixed_decoder(name, _utf32_decode, order)
    return CodecInfo(encode, decode, incrementalencoder=Encoder, incrementaldecoder=dec, name=name)


# -- bytes and text transforms ----------------------------------------------------------------

_HEXDIGITS = "0123456789abcdef"


def _hex_encode(input, errors="strict"):
    data = bytes(input)
    return ("".join(_HEXDIGITS[b >> 4] + _HEXDIGITS[b & 15] for b in data).encode("ascii"), len(data))


def _binascii_error_class():
    class Error(ValueError):
        pass
    return Error


_BinasciiError = _binascii_error_class()


def _hex_error():
    # binascii's Error when that module is there, else a ValueError of the same name.
    try:
        from binascii import Error
        return Error
    except ImportError:
        return _BinasciiError


def _hex_decode(input, errors="strict"):
    data = bytes(input)
    text = data.decode("ascii")
    if len(text) % 2:
        raise _hex_error()("Odd-length string")
    try:
        out = bytes(int(text[i:i + 2], 16) for i in range(0, len(text), 2))
    except ValueError:
        raise _hex_error()("Non-hexadecimal digit found")
    return (out, len(data))


def _base64_encode(input, errors="strict"):
    import base64
    data = bytes(input)
    # Lines of 76 characters, each ending in a newline.
    out = []
    for i in range(0, len(data), 57):
        out.append(base64.b64encode(data[i:i + 57]) + b"\n")
    return (b"".join(out), len(data))


def _base64_decode(input, errors="strict"):
    import base64
    data = bytes(input)
    return (base64.b64decode(b"".join(data.split())), len(data))


def _rot13_text(text):
    out = []
    for c in text:
        if "a" <= c <= "z":
            out.append(chr((ord(c) - 97 + 13) % 26 + 97))
        elif "A" <= c <= "Z":
            out.append(chr((ord(c) - 65 + 13) % 26 + 65))
        else:
            out.append(c)
    return "".join(out)


def _rot13(input, errors="strict"):
    return (_rot13_text(input), len(input))


def _transform(name, encode, decode, text):
    class Encoder(IncrementalEncoder):
        def encode(self, input, final=False):
            return encode(input, self.errors)[0]

    class Decoder(IncrementalDecoder):
        def decode(self, input, final=False):
            return decode(input, self.errors)[0]
    return CodecInfo(encode, decode, incrementalencoder=Encoder, incrementaldecoder=Decoder, name=name,
                     _is_text_encoding=text)


_aliases = {
    "utf_8": "utf-8", "utf8": "utf-8", "u8": "utf-8", "utf": "utf-8", "cp65001": "utf-8",
    "utf_8_sig": "utf-8-sig",
    "ascii": "ascii", "us_ascii": "ascii", "646": "ascii", "us": "ascii",
    "latin_1": "iso8859-1", "latin1": "iso8859-1", "latin": "iso8859-1", "l1": "iso8859-1",
    "iso8859_1": "iso8859-1", "iso_8859_1": "iso8859-1", "8859": "iso8859-1", "cp819": "iso8859-1",
    "gbk": "gbk", "cp936": "gbk", "ms936": "gbk", "936": "gbk", "gb2312": "gbk",
    "utf_16": "utf-16", "utf16": "utf-16", "u16": "utf-16",
    "utf_16_le": "utf-16-le", "utf_16le": "utf-16-le", "utf_16_be": "utf-16-be", "utf_16be": "utf-16-be",
    "utf_32": "utf-32", "utf32": "utf-32", "u32": "utf-32",
    "utf_32_le": "utf-32-le", "utf_32le": "utf-32-le", "utf_32_be": "utf-32-be", "utf_32be": "utf-32-be",
    "hex": "hex", "hex_codec": "hex", "base64": "base64", "base_64": "base64", "base64_codec": "base64",
    "rot13": "rot-13", "rot_13": "rot-13",
}

_search_functions = []
_cache = {}


def _build(name):
    if name in ("utf-8", "ascii", "gbk"):
        return _native_codec(name)
    if name == "iso8859-1":
        info = _native_codec("latin-1")
        info.name = "iso8859-1"
        return info
    if name == "utf-8-sig":
        return _utf8_sig_codec()
    if name == "utf-16":
        return _utf16_codec(name, None)
    if name == "utf-16-le":
        return _utf16_codec(name, False)
    if name == "utf-16-be":
        return _utf16_codec(name, True)
    if name == "utf-32":
        return _utf32_codec(name, None)
    if name == "utf-32-le":
        return _utf32_codec(name, False)
    if name == "utf-32-be":
        return _utf32_codec(name, True)
    if name == "hex":
        return _transform(name, _hex_encode, _hex_decode, False)
    if name == "base64":
        return _transform(name, _base64_encode, _base64_decode, False)
    if name == "rot-13":
        return _transform(name, _rot13, _rot13, False)
    return None


def _normalize(encoding):
    out = []
    for c in encoding.strip().lower():
        out.append("_" if c in "- ." and c != "." else c)
    return "".join(out)


def register(search_function):
    if not callable(search_function):
        raise TypeError("argument must be callable")
    _search_functions.append(search_function)


def unregister(search_function):
    if search_function in _search_functions:
        _search_functions.remove(search_function)
    _cache.clear()


def lookup(encoding):
    if not isinstance(encoding, str):
        raise TypeError("lookup() argument must be str, not " + type(encoding).__name__)
    key = _normalize(encoding)
    if key in _cache:
        return _cache[key]
    for fn in _search_functions:
        info = fn(key)
        if info is not None:
            _cache[key] = info
            return info
    name = _aliases.get(key)
    info = _build(name) if name is not None else None
    if info is None:
        raise LookupError("unknown encoding: " + encoding)
    _cache[key] = info
    return info


def encode(obj, encoding="utf-8", errors="strict"):
    info = lookup(encoding)
    result = info.encode(obj, errors)
    return result[0]


def decode(obj, encoding="utf-8", errors="strict"):
    info = lookup(encoding)
    result = info.decode(obj, errors)
    return result[0]


def getencoder(encoding):
    return lookup(encoding).encode


def getdecoder(encoding):
    return lookup(encoding).decode


def getincrementalencoder(encoding):
    encoder = lookup(encoding).incrementalencoder
    if encoder is None:
        raise LookupError(encoding)
    return encoder


def getincrementaldecoder(encoding):
    decoder = lookup(encoding).incrementaldecoder
    if decoder is None:
        raise LookupError(encoding)
    return decoder


def iterencode(iterator, encoding, errors="strict", **kwargs):
    encoder = getincrementalencoder(encoding)(errors, **kwargs)
    for input in iterator:
        output = encoder.encode(input)
        if output:
            yield output
    output = encoder.encode("", True)
    if output:
        yield output


def iterdecode(iterator, encoding, errors="strict", **kwargs):
    decoder = getincrementaldecoder(encoding)(errors, **kwargs)
    for input in iterator:
        output = decoder.decode(input)
        if output:
            yield output
    output = decoder.decode(b"", True)
    if output:
        yield output


class StreamWriter(Codec):
    def __init__(self, stream, errors="strict", encoding="utf-8"):
        self.stream = stream
        self.errors = errors
        self._encoder = getincrementalencoder(encoding)(errors)

    def write(self, object):
        self.stream.write(self._encoder.encode(object))

    def writelines(self, list):
        self.write("".join(list))

    def reset(self):
        self._encoder.reset()

    def seek(self, offset, whence=0):
        self.stream.seek(offset, whence)
        if whence == 0 and offset == 0:
            self.reset()

    def __getattr__(self, name):
        return getattr(self.stream, name)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.stream.close()


class StreamReader(Codec):
    def __init__(self, stream, errors="strict", encoding="utf-8"):
        self.stream = stream
        self.errors = errors
        self._decoder = getincrementaldecoder(encoding)(errors)
        self._text = ""

    def read(self, size=-1, chars=-1, firstline=False):
        if chars is not None and chars >= 0:
            while len(self._text) < chars:
                data = self.stream.read(max(size, 256) if size and size > 0 else 256)
                if not data:
                    self._text += self._decoder.decode(b"", True)
                    break
                self._text += self._decoder.decode(data)
            out = self._text[:chars]
            self._text = self._text[chars:]
            return out
        data = self.stream.read() if size is None or size < 0 else self.stream.read(size)
        self._text += self._decoder.decode(data, not data or size is None or size < 0)
        out = self._text
        self._text = ""
        return out

    def readline(self, size=None, keepends=True):
        while "\n" not in self._text:
            data = self.stream.read(256)
            if not data:
                self._text += self._decoder.decode(b"", True)
                break
            self._text += self._decoder.decode(data)
        i = self._text.find("\n")
        if i < 0:
            line = self._text
            self._text = ""
        else:
            line = self._text[:i + 1]
            self._text = self._text[i + 1:]
        if not keepends:
            line = line.rstrip("\r\n")
        return line

    def readlines(self, sizehint=None, keepends=True):
        return self.read().splitlines(keepends)

    def reset(self):
        self._decoder.reset()
        self._text = ""

    def seek(self, offset, whence=0):
        self.stream.seek(offset, whence)
        self.reset()

    def __iter__(self):
        return self

    def __next__(self):
        line = self.readline()
        if line:
            return line
        raise StopIteration

    def __getattr__(self, name):
        return getattr(self.stream, name)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.stream.close()


class StreamReaderWriter:
    encoding = "unknown"

    def __init__(self, stream, Reader, Writer, errors="strict"):
        self.stream = stream
        self.reader = Reader(stream, errors)
        self.writer = Writer(stream, errors)
        self.errors = errors

    def read(self, size=-1):
        return self.reader.read(size)

    def readline(self, size=None):
        return self.reader.readline(size)

    def readlines(self, sizehint=None):
        return self.reader.readlines(sizehint)

    def __next__(self):
        return next(self.reader)

    def __iter__(self):
        return self

    def write(self, data):
        return self.writer.write(data)

    def writelines(self, list):
        return self.writer.writelines(list)

    def reset(self):
        self.reader.reset()
        self.writer.reset()

    def seek(self, offset, whence=0):
        self.stream.seek(offset, whence)
        self.reader.reset()
        if whence == 0 and offset == 0:
            self.writer.reset()

    def __getattr__(self, name):
        return getattr(self.stream, name)

    def close(self):
        self.stream.close()

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.stream.close()


StreamRecoder = StreamReaderWriter


def getreader(encoding):
    lookup(encoding)

    def make(stream, errors="strict"):
        return StreamReader(stream, errors, encoding)
    return make


def getwriter(encoding):
    lookup(encoding)

    def make(stream, errors="strict"):
        return StreamWriter(stream, errors, encoding)
    return make


def open(filename, mode="r", encoding=None, errors="strict", buffering=-1):
    if encoding is not None and "b" not in mode:
        mode = mode + "b"
    file = _open(filename, mode)
    if encoding is None:
        return file
    lookup(encoding)
    srw = StreamReaderWriter(file, getreader(encoding), getwriter(encoding), errors)
    srw.encoding = encoding
    return srw


def EncodedFile(file, data_encoding, file_encoding=None, errors="strict"):
    if file_encoding is None:
        file_encoding = data_encoding
    return StreamReaderWriter(file, getreader(file_encoding), getwriter(file_encoding), errors)


def utf_8_encode(input, errors="strict"):
    return (input.encode("utf-8", errors), len(input))


def utf_8_decode(input, errors="strict", final=False):
    data = bytes(input)
    keep = 0 if final else _utf8_pending(data)
    part = data[:len(data) - keep]
    return (part.decode("utf-8", errors), len(part))
