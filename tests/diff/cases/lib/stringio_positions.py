# StringIO appends at the end, overwrites after a seek, and translates newlines by its mode.
import io

s = io.StringIO()
for word in ["alpha ", "beta ", "gamma"]:
    print(s.write(word), s.tell(), end=" | ")
print(repr(s.getvalue()))
s.seek(6)
s.write("BETA")
s.write("!")
print(repr(s.getvalue()), s.tell())
s.seek(0, 2)
s.write(" end")
print(repr(s.getvalue()), s.tell(), len(s.getvalue()))
s.truncate(5)
s.write("+")
print(repr(s.getvalue()), s.tell())
s.seek(20)
s.write("far")
print(repr(s.getvalue()))
for mode in [None, "", "\n", "\r", "\r\n"]:
    t = io.StringIO(newline=mode)
    t.write("a\nb\r\nc\rd")
    t.write("\n")
    t.seek(0)
    print(repr(mode), repr(t.getvalue()), t.readlines(), t.newlines)
init = io.StringIO("x\ny\n")
init.write("Z")
print(repr(init.getvalue()), init.tell(), init.read(), repr(init.readline()))
big = io.StringIO()
for i in range(2000):
    big.write("line %d\n" % i)
big.seek(0)
count = 0
while big.readline():
    count += 1
print(count, big.tell())
