# io: StringIO and BytesIO reads, writes, seeks and truncation, newline modes, closed-stream errors, TextIOWrapper.
import io
s = io.StringIO()
print(s.write("hello\n"), s.write("world"), repr(s.getvalue()), s.tell())
s.seek(0)
print(repr(s.readline()), repr(s.read(3)), repr(s.read()), repr(s.read()))
s = io.StringIO("a\nb\r\nc")
print(s.readlines(), list(io.StringIO("x\ny\n")))
s = io.StringIO("abcdef")
s.seek(2)
s.write("XY")
print(s.getvalue(), s.tell(), s.truncate(3), s.getvalue())
s.seek(6)
s.write("!")
print(repr(s.getvalue()))
with io.StringIO("q") as f:
    print(f.read(), f.closed)
print(f.closed)
for op in (lambda: f.read(), lambda: f.getvalue(), lambda: f.write("x")):
    try:
        op()
    except ValueError as e:
        print("ValueError", e)
try:
    io.StringIO().write(5)
except TypeError as e:
    print("TypeError", e)
s = io.StringIO(newline=None)
s.write("a\r\nb\rc\n")
print(repr(s.getvalue()))
s = io.StringIO("l1\rl2\r\nl3\n", newline="")
print([s.readline() for _ in range(4)])
b = io.BytesIO(b"abc")
print(b.read(2), b.read(), b.tell(), b.seek(0, 2), b.write(b"de"), b.getvalue())
b.seek(1)
b.write(b"ZZ")
print(b.getvalue(), b.seek(-2, 2), b.read(), b.readable(), b.seekable())
b = io.BytesIO(b"l1\nl2\nl3")
print(b.readline(), b.readlines(), list(io.BytesIO(b"x\ny")))
b = io.BytesIO()
b.write(bytearray(b"12"))
print(b.getvalue())
try:
    b.write("s")
except TypeError as e:
    print("TypeError", e)
t = io.TextIOWrapper(io.BytesIO(), encoding="utf-8")
t.write("héllo\n")
t.flush()
print(t.buffer.getvalue())
t2 = io.TextIOWrapper(io.BytesIO("línea1\nlínea2\n".encode("utf-8")), encoding="utf-8")
print(repr(t2.readline()), repr(t2.read()))
print(io.SEEK_END, issubclass(io.UnsupportedOperation, OSError), isinstance(io.StringIO(), io.TextIOBase), isinstance(io.BytesIO(), io.BufferedIOBase))
try:
    io.StringIO().fileno()
except io.UnsupportedOperation as e:
    print("unsupported", e)
import io
s = io.StringIO(newline="\r\n")
s.write("a\nb\n")
print(repr(s.getvalue()))
s.seek(0)
print(repr(s.readline()), repr(s.readline(1)), repr(s.readline()))
s = io.StringIO("abc")
s.seek(6)
s.write("Z")
print(repr(s.getvalue()), s.tell())
s = io.StringIO("one\ntwo\nthree")
print(s.readlines(5), s.read(0), s.seek(0, 2), s.read())
s = io.StringIO("x")
try:
    s.seek(-1)
except ValueError as e:
    print("ValueError", e)
try:
    s.seek(1, 1)
except OSError as e:
    print("OSError", e)
print(s.readable(), s.writable(), s.seekable(), s.isatty(), s.closed, s.newlines)
u = io.StringIO(newline=None)
u.write("a\r\nb\rc\nd")
print(u.newlines)
b = io.BytesIO(b"hello world")
buf = bytearray(5)
print(b.readinto(buf), buf, b.tell(), b.read1(3), b.seek(-3, 1), b.read())
b.seek(20)
b.write(b"!")
print(b.getvalue(), len(b.getvalue()))
print(b.truncate(5), b.getvalue(), b.tell())
b = io.BytesIO()
b.writelines([b"a", b"b"])
print(b.getvalue(), bytes(b.getbuffer()))
with io.BytesIO(b"z") as f:
    pass
try:
    f.read()
except ValueError as e:
    print("ValueError", e)
t = io.TextIOWrapper(io.BytesIO(), encoding="utf-8", newline="\r\n")
t.write("x\ny")
t.flush()
print(t.buffer.getvalue(), t.encoding, t.name if False else "")
