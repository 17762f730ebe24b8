# Streams: in-memory StringIO and BytesIO, TextIOWrapper over a binary stream, the stream base
# classes, and the builtin open for files.

__all__ = ["BlockingIOError", "open", "open_code", "IOBase", "RawIOBase", "FileIO", "BytesIO",
           "StringIO", "BufferedIOBase", "BufferedReader", "BufferedWriter", "BufferedRWPair",
           "BufferedRandom", "TextIOBase", "TextIOWrapper", "UnsupportedOperation", "SEEK_SET",
           "SEEK_CUR", "SEEK_END", "DEFAULT_BUFFER_SIZE", "text_encoding", "IncrementalNewlineDecoder"]

SEEK_SET = 0
SEEK_CUR = 1
SEEK_END = 2
DEFAULT_BUFFER_SIZE = 8192

open = open


def open_code(path):
    return open(path, "rb")


def text_encoding(encoding, stacklevel=2):
    return "utf-8" if encoding is None else encoding


class UnsupportedOperation(OSError, ValueError):
    pass


BlockingIOError = BlockingIOError


def _closed_error(text=False):
    # The text stream's message has no full stop.
    return ValueError("I/O operation on closed file" if text else "I/O operation on closed file.")


class IOBase:
    def __init__(self):
        self._closed = False

    @property
    def closed(self):
        return getattr(self, "_closed", False)

    def close(self):
        if not self.closed:
            try:
                self.flush()
            finally:
                self._closed = True

    def _check_open(self):
        if self.closed:
            raise _closed_error()

    def flush(self):
        self._check_open()

    def readable(self):
        return False

    def writable(self):
        return False

    def seekable(self):
        return False

    def isatty(self):
        self._check_open()
        return False

    def fileno(self):
        raise UnsupportedOperation("fileno")

    def seek(self, pos, whence=0):
        raise UnsupportedOperation("seek")

    def tell(self):
        return self.seek(0, 1)

    def truncate(self, size=None):
        raise UnsupportedOperation("truncate")

    def readline(self, size=-1):
        raise UnsupportedOperation("readline")

    def readlines(self, hint=-1):
        self._check_open()
        lines = []
        total = 0
        while True:
            line = self.readline()
            if not line:
                break
            lines.append(line)
            total += len(line)
            if hint is not None and hint > 0 and total >= hint:
                break
        return lines

    def writelines(self, lines):
        self._check_open()
        for line in lines:
            self.write(line)

    def __iter__(self):
        self._check_open()
        return self

    def __next__(self):
        line = self.readline()
        if not line:
            raise StopIteration
        return line

    def __enter__(self):
        self._check_open()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        pass


class RawIOBase(IOBase):
    def read(self, size=-1):
        raise UnsupportedOperation("read")

    def readall(self):
        return self.read(-1)


class BufferedIOBase(IOBase):
    def read(self, size=-1):
        raise UnsupportedOperation("read")

    def read1(self, size=-1):
        return self.read(size)

    def write(self, b):
        raise UnsupportedOperation("write")

    def detach(self):
        raise UnsupportedOperation("detach")

    def readinto(self, b):
        data = self.read(len(b))
        n = len(data)
        b[:n] = data
        return n


class TextIOBase(IOBase):
    encoding = None
    errors = None
    newlines = None

    def read(self, size=-1):
        raise UnsupportedOperation("read")

    def write(self, s):
        raise UnsupportedOperation("write")

    def detach(self):
        raise UnsupportedOperation("detach")


FileIO = RawIOBase
BufferedReader = BufferedIOBase
BufferedWriter = BufferedIOBase
BufferedRandom = BufferedIOBase
BufferedRWPair = BufferedIOBase


def _check_size(size):
    if size is None:
        return -1
    if not isinstance(size, int):
        raise TypeError("argument should be integer or None, not '" + type(size).__name__ + "'")
    return size


class StringIO(TextIOBase):
    def __init__(self, initial_value="", newline="\n"):
        self._closed = False
        if newline is not None and not isinstance(newline, str):
            raise TypeError("newline must be str or None, not " + type(newline).__name__)
        if newline not in (None, "", "\n", "\r", "\r\n"):
            raise ValueError("illegal newline value: " + repr(newline))
        if initial_value is not None and not isinstance(initial_value, str):
            raise TypeError("initial_value must be str or None, not " + type(initial_value).__name__)
        self._newline = newline
        self._plain = newline == "\n"  # written text needs no translation nor newline tracking
        self._buf = ""
        self._tail = []  # writes at the end, joined onto _buf when the text is read
        self._counted = 0  # how many of _tail's texts _len counts
        self._len = 0    # length of _buf and the counted texts of _tail
        self._pos = 0
        self._seen = set()
        # Open, untranslated and positioned at the end: a write only appends its text to _tail,
        # and _sync counts it later (so _len and _pos lag behind until then).
        self._fast = False
        if initial_value:
            self._write_text(initial_value)
            self._pos = 0
        self._refresh()

    @property
    def line_buffering(self):
        return False

    def _check_open(self):
        if self._closed:
            raise _closed_error(True)

    @property
    def newlines(self):
        if self._newline is not None and self._newline != "":
            return None
        kinds = [k for k in ("\r", "\n", "\r\n") if k in self._seen]
        if not kinds:
            return None
        return kinds[0] if len(kinds) == 1 else tuple(kinds)

    def _sync(self):
        # The texts fast writes appended, counted into the length and the position (which is
        # the end whenever such texts wait).
        tail = self._tail
        k = self._counted
        if k < len(tail):
            n = self._len + sum(map(len, tail[k:] if k else tail))
            self._counted = len(tail)
            self._len = n
            self._pos = n

    def _refresh(self):
        self._fast = self._plain and not self._closed and self._pos == self._len

    def _flat(self):
        tail = self._tail
        if tail:
            joined = "".join(tail)
            # The first read of written text takes the joined text itself, not a copy of it.
            self._buf = self._buf + joined if self._buf else joined
            if self._counted < len(tail):
                # Uncounted texts wait only at the end: the joined text's length is both.
                self._len = self._pos = len(self._buf)
            self._tail = []
            self._counted = 0
        return self._buf

    def _translate(self, s):
        nl = self._newline
        if nl == "":
            # Untranslated, but the kinds of line end are still reported by newlines.
            if "\r\n" in s:
                self._seen.add("\r\n")
            if "\r" in s.replace("\r\n", ""):
                self._seen.add("\r")
            if "\n" in s.replace("\r\n", ""):
                self._seen.add("\n")
            return s
        if nl is None:
            if "\r" in s:
                if "\r\n" in s:
                    self._seen.add("\r\n")
                if "\r" in s.replace("\r\n", ""):
                    self._seen.add("\r")
                s = s.replace("\r\n", "\n").replace("\r", "\n")
            if "\n" in s.replace("\r\n", ""):
                self._seen.add("\n")
            return s
        if nl in ("\r", "\r\n"):
            return s.replace("\n", nl)
        return s

    def _write_text(self, s):
        self._sync()
        s = self._translate(s)
        n = len(s)
        if self._pos == self._len:
            self._tail.append(s)
            self._counted += 1
            self._len += n
        else:
            buf = self._flat()
            if self._pos > len(buf):
                buf = buf + "\0" * (self._pos - len(buf))
            self._buf = buf[:self._pos] + s + buf[self._pos + n:]
            self._len = len(self._buf)
        self._pos += n
        return n

    def readable(self):
        self._check_open()
        return True

    def writable(self):
        self._check_open()
        return True

    def seekable(self):
        self._check_open()
        return True

    def getvalue(self):
        self._check_open()
        return self._flat()

    def write(self, s):
        # Appending untranslated text, the usual case, stays here.
        if self._fast and isinstance(s, str):
            self._tail.append(s)
            return len(s)
        if self._closed:
            raise _closed_error(True)
        if not isinstance(s, str):
            raise TypeError("string argument expected, got '" + type(s).__name__ + "'")
        n = len(s)
        self._write_text(s)
        self._refresh()
        return n

    def read(self, size=-1):
        self._check_open()
        size = _check_size(size)
        buf = self._flat()
        if size < 0:
            out = buf[self._pos:]
        else:
            out = buf[self._pos:self._pos + size]
        self._pos += len(out)
        self._refresh()
        return out

    def readline(self, size=-1):
        self._check_open()
        size = _check_size(size)
        buf = self._flat()
        start = self._pos
        if start >= len(buf):
            return ""
        nl = self._newline
        if nl == "":
            i = start
            end = len(buf)
            while i < len(buf):
                c = buf[i]
                if c == "\n":
                    end = i + 1
                    break
                if c == "\r":
                    end = i + 2 if buf[i + 1:i + 2] == "\n" else i + 1
                    break
                i += 1
        else:
            mark = "\n" if nl is None else nl
            found = buf.find(mark, start)
            end = len(buf) if found < 0 else found + len(mark)
        if size >= 0 and end - start > size:
            end = start + size
        self._pos = end
        self._refresh()
        return buf[start:end]

    def __next__(self):
        # A loop over the text reads every line: each is found here as readline finds it, but
        # without readline's calls. A subclass's own readline is the one its loop calls.
        nl = self._newline
        if self._closed or nl == "" or type(self) is not StringIO:
            line = self.readline()
            if not line:
                raise StopIteration
            return line
        buf = self._flat() if self._tail else self._buf
        start = self._pos
        mark = "\n" if nl is None else nl
        found = buf.find(mark, start)
        if found < 0:
            end = len(buf)
            if start >= end:
                raise StopIteration
        else:
            end = found + len(mark)
        self._pos = end
        self._fast = self._plain and end == self._len
        return buf[start:end]

    def seek(self, pos, whence=0):
        self._check_open()
        if not isinstance(pos, int):
            raise TypeError("an integer is required")
        self._sync()
        if whence == 0:
            if pos < 0:
                raise ValueError("Negative seek position " + str(pos))
            self._pos = pos
        elif whence == 1:
            if pos != 0:
                raise OSError("Can't do nonzero cur-relative seeks")
        elif whence == 2:
            if pos != 0:
                raise OSError("Can't do nonzero end-relative seeks")
            self._pos = len(self._flat())
        else:
            raise ValueError("Invalid whence (" + str(whence) + ", should be 0, 1 or 2)")
        self._refresh()
        return self._pos

    def tell(self):
        self._check_open()
        self._sync()
        return self._pos

    def truncate(self, size=None):
        self._check_open()
        self._sync()
        if size is None:
            size = self._pos
        if size < 0:
            raise ValueError("Negative size value " + str(size))
        buf = self._flat()
        if size < len(buf):
            self._buf = buf[:size]
            self._len = size
        self._refresh()
        return size

    def close(self):
        self._closed = True
        self._fast = False

    def flush(self):
        self._check_open()

    def detach(self):
        raise UnsupportedOperation("detach")

    def __repr__(self):
        return "<_io.StringIO object>"


class BytesIO(BufferedIOBase):
    def __init__(self, initial_bytes=None):
        self._closed = False
        self._buf = bytearray()
        self._pos = 0
        if initial_bytes is not None:
            self._buf = bytearray(_as_bytes_any(initial_bytes))

    def readable(self):
        self._check_open()
        return True

    def writable(self):
        self._check_open()
        return True

    def seekable(self):
        self._check_open()
        return True

    def getvalue(self):
        self._check_open()
        return bytes(self._buf)

    def getbuffer(self):
        self._check_open()
        return self._buf

    def write(self, b):
        self._check_open()
        data = _as_bytes_any(b)
        n = len(data)
        if n == 0:
            return 0
        end = len(self._buf)
        if self._pos == end:
            self._buf.extend(data)
        else:
            if self._pos > end:
                self._buf.extend(bytes(self._pos - end))
            self._buf[self._pos:self._pos + n] = data
        self._pos += n
        return n

    def read(self, size=-1):
        self._check_open()
        size = _check_size(size)
        if size < 0:
            out = bytes(self._buf[self._pos:])
        else:
            out = bytes(self._buf[self._pos:self._pos + size])
        self._pos += len(out)
        return out

    def read1(self, size=-1):
        return self.read(size)

    def readinto(self, b):
        self._check_open()
        data = self._buf[self._pos:self._pos + len(b)]
        n = len(data)
        b[:n] = data
        self._pos += n
        return n

    readinto1 = readinto

    def readline(self, size=-1):
        self._check_open()
        size = _check_size(size)
        start = self._pos
        found = self._buf.find(b"\n", start)
        end = len(self._buf) if found < 0 else found + 1
        if size >= 0 and end - start > size:
            end = start + size
        if end < start:
            end = start
        self._pos = end
        return bytes(self._buf[start:end])

    def seek(self, pos, whence=0):
        self._check_open()
        if not isinstance(pos, int):
            raise TypeError("an integer is required")
        if whence == 0:
            if pos < 0:
                raise ValueError("negative seek value " + str(pos))
            self._pos = pos
        elif whence == 1:
            self._pos = max(0, self._pos + pos)
        elif whence == 2:
            self._pos = max(0, len(self._buf) + pos)
        else:
            raise ValueError("invalid whence (" + str(whence) + ", should be 0, 1 or 2)")
        return self._pos

    def tell(self):
        self._check_open()
        return self._pos

    def truncate(self, size=None):
        self._check_open()
        if size is None:
            size = self._pos
        if size < 0:
            raise ValueError("negative size value " + str(size))
        if size < len(self._buf):
            del self._buf[size:]
        return size

    def close(self):
        self._closed = True

    def flush(self):
        self._check_open()

    def __repr__(self):
        return "<_io.BytesIO object>"


def _as_bytes_any(b):
    if isinstance(b, bytes):
        return b
    if isinstance(b, bytearray):
        return bytes(b)
    if isinstance(b, str):
        raise TypeError("a bytes-like object is required, not 'str'")
    try:
        return bytes(b)
    except Exception:
        raise TypeError("a bytes-like object is required, not '" + type(b).__name__ + "'")


class TextIOWrapper(TextIOBase):
    # Text over a binary stream: written text is encoded straight through; reading decodes
    # what the stream holds from the current position on.
    def __init__(self, buffer, encoding=None, errors=None, newline=None, line_buffering=False,
                 write_through=False):
        self._closed = False
        self.buffer = buffer
        self.encoding = "utf-8" if encoding is None or encoding == "locale" else encoding
        self.errors = "strict" if errors is None else errors
        if newline not in (None, "", "\n", "\r", "\r\n"):
            raise ValueError("illegal newline value: " + repr(newline))
        self._newline = newline
        self.line_buffering = line_buffering
        self.write_through = write_through
        self._pending = None

    @property
    def name(self):
        return getattr(self.buffer, "name", None)

    @property
    def closed(self):
        return self._closed or getattr(self.buffer, "closed", False)

    def readable(self):
        return self.buffer.readable()

    def writable(self):
        return self.buffer.writable()

    def seekable(self):
        return self.buffer.seekable()

    def _text(self):
        if self._pending is None:
            data = self.buffer.read()
            text = data.decode(self.encoding, self.errors)
            self._pending = StringIO(text, newline=self._newline if self._newline is not None else None)
        return self._pending

    def read(self, size=-1):
        self._check_open()
        return self._text().read(size)

    def readline(self, size=-1):
        self._check_open()
        return self._text().readline(size)

    def write(self, s):
        self._check_open()
        if not isinstance(s, str):
            raise TypeError("write() argument must be str, not " + type(s).__name__)
        text = s
        if self._newline not in (None, "", "\n") and "\n" in text:
            text = text.replace("\n", self._newline)
        self._pending = None
        self.buffer.write(text.encode(self.encoding, self.errors))
        if self.line_buffering and ("\n" in s or "\r" in s):
            self.flush()
        return len(s)

    def flush(self):
        self._check_open()
        try:
            self.buffer.flush()
        except AttributeError:
            pass

    def seek(self, pos, whence=0):
        self._check_open()
        self._pending = None
        return self.buffer.seek(pos, whence)

    def tell(self):
        self._check_open()
        if self._pending is not None:
            raise OSError("telling position disabled by next() call")
        return self.buffer.tell()

    def truncate(self, size=None):
        self._check_open()
        return self.buffer.truncate(size)

    def close(self):
        if not self._closed:
            try:
                if not getattr(self.buffer, "closed", False):
                    self.flush()
            finally:
                self._closed = True
                self.buffer.close()

    def detach(self):
        buffer = self.buffer
        self._closed = True
        return buffer

    def fileno(self):
        return self.buffer.fileno()

    def isatty(self):
        return False


class IncrementalNewlineDecoder:
    def __init__(self, decoder, translate, errors="strict"):
        self.decoder = decoder
        self.translate = translate
        self.errors = errors
        self._cr = False

    def decode(self, data, final=False):
        text = self.decoder.decode(data, final) if self.decoder is not None else data
        if self._cr:
            text = "\r" + text
            self._cr = False
        if text.endswith("\r") and not final:
            text = text[:-1]
            self._cr = True
        if self.translate:
            text = text.replace("\r\n", "\n").replace("\r", "\n")
        return text

    def reset(self):
        self._cr = False
        if self.decoder is not None:
            self.decoder.reset()
