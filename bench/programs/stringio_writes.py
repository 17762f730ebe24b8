# StringIO as a growing text buffer: 300,000 short writes, the text read back once, then
# read again line by line.
import io

buf = io.StringIO()
line = "sensor 17 reading 4.25 ok\n"
for i in range(300000):
    buf.write(line)
text = buf.getvalue()
print(len(text), text.count("\n"), buf.tell())
buf.seek(0)
lines = 0
for i in range(1000):
    if buf.readline():
        lines += 1
print(lines)
