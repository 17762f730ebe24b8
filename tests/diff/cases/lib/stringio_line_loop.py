# A loop over a StringIO gives the lines readline gives, in every newline mode, and shares
# the stream's position with read, tell, seek and write as it goes; a subclass's readline is
# the one its loop calls, and a closed stream refuses the loop.
import io

for mode in [None, "", "\n", "\r", "\r\n"]:
    s = io.StringIO(newline=mode)
    s.write("a\nb\r\nc\rd\n\nlast")
    s.seek(0)
    print(repr(mode), list(s), s.tell(), repr(s.read()))

s = io.StringIO("one\ntwo\nthree\nfour")
print(next(s), s.tell(), s.read(3), next(s), s.readline(), next(s))
try:
    next(s)
except StopIteration:
    print("end at", s.tell())
s.seek(4)
print([line for line in s])
s.seek(0, 2)
s.write("\nfive\n")
s.seek(s.tell() - 5)
print(list(s), repr(s.getvalue()))
s.seek(100)
print(list(s), s.tell())

w = io.StringIO()
w.write("x\n")
w.write("y\nz")
w.seek(0)
print(next(w), w.tell())
w.write("Y\n")
print(list(w), repr(w.getvalue()))
w.write("tail\n")
print(list(w), repr(w.getvalue()), w.tell())

print(list(io.StringIO("")), list(io.StringIO("\n\n")), list(io.StringIO("宽字符\n第二行\n末")))
u = io.StringIO("中文一\n中文二\n")
print(next(u), u.tell(), u.read())


class Numbered(io.StringIO):
    def readline(self, size=-1):
        line = super().readline(size)
        return line.upper()


print(list(Numbered("ab\ncd\n")))
c = io.StringIO("a\nb\n")
c.close()
try:
    next(c)
except ValueError as e:
    print("ValueError", e)
