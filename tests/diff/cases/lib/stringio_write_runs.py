# Runs of StringIO writes at the end, mixed with every call that reads or moves the position,
# and subclasses that replace or extend write.
import io

s = io.StringIO()
log = []
for i in range(40):
    n = s.write("w%d;" % i)
    if i % 7 == 0:
        log.append((n, s.tell()))
    if i % 11 == 5:
        log.append(len(s.getvalue()))
    if i == 17:
        s.seek(4)
        log.append(s.read(6))
        log.append(s.tell())
        s.write("<mid>")
        log.append(s.tell())
        s.seek(0, 2)
    if i == 29:
        log.append(s.truncate(30))
        log.append(s.tell())
        s.write("T")
        log.append(s.tell())
        s.seek(0, 2)
print(log)
print(repr(s.getvalue()), s.tell(), s.seek(0, 1))

# Readers after fast writes see every text; writing past the end pads with NULs.
r = io.StringIO()
for line in ["one\n", "two\n", "", "three"]:
    r.write(line)
r.seek(0)
print([r.readline() for _ in range(5)], r.tell())
r.seek(0)
print(list(r), r.read(), r.tell())
r.write("+")
r.seek(r.tell() + 3)
r.write("gap")
print(repr(r.getvalue()))
r.seek(0)
print(repr(r.read(3)), r.tell(), repr(r.read()), r.tell())

# The text a write returns the length of, in characters; other values are refused.
u = io.StringIO()
print(u.write("\u00e9\u4e2d\U0001f600"), u.write(""), u.tell())
for bad in [b"x", 3, 2.5]:
    try:
        u.write(bad)
    except TypeError as e:
        print("TypeError", e)
print(u.tell(), repr(u.getvalue()))
u.writelines(["a", "b"])
print(u.getvalue()[-2:], u.tell())

# Closed streams refuse writes and reads, whether they wrote before or not.
c = io.StringIO()
c.write("kept")
c.close()
for call in [lambda: c.write("x"), c.getvalue, c.tell, c.read, lambda: c.seek(0)]:
    try:
        call()
    except ValueError as e:
        print("ValueError", e)
print(c.closed)

# Initial text: writes start at its beginning and overwrite it; after seek(0, 2) they append.
i = io.StringIO("abcdef")
i.write("XY")
print(repr(i.getvalue()), i.tell())
i.seek(0, 2)
i.write("gh")
i.write("ij")
print(repr(i.getvalue()), i.tell())

# Translating modes keep translating after runs of writes.
for mode in [None, "", "\r", "\r\n"]:
    t = io.StringIO(newline=mode)
    for part in ["a\n", "b\r\n", "c\r", "d"]:
        t.write(part)
    print(repr(mode), repr(t.getvalue()), t.tell(), t.newlines)


class Upper(io.StringIO):
    def write(self, s):
        return super().write(s.upper())


class Counting(io.StringIO):
    def __init__(self):
        super().__init__()
        self.calls = 0

    def write(self, s):
        self.calls += 1
        return io.StringIO.write(self, s)


up = Upper()
for w in ["ab", "cd"]:
    up.write(w)
print(up.getvalue(), up.tell())
cnt = Counting()
cnt.writelines(["x", "y", "z"])
print(cnt.write("!"), cnt.calls, cnt.getvalue(), cnt.tell())
print("with", end=" ")
with io.StringIO() as w:
    w.write("inside")
    print(w.getvalue(), end=" ")
print(w.closed)
