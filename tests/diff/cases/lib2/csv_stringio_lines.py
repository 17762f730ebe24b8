# A reader over a StringIO: the file's position after each record (tell, readline and writes
# between records), every newline mode, Chinese text before and inside fields, records that
# span lines or need the character reader, a last line without its line end, a field limit
# changed between records, a closed file, and a StringIO subclass with its own lines.
import csv
import io

text = "a,b,c\r\n温度,\"压力,高\",流量\n\nx\n1,\"two\nlines\",3\r\n\"open\n"
for newline in ["\n", None, "\r", "\r\n", ""]:
    f = io.StringIO(text, newline=newline)
    r = csv.reader(f)
    got = []
    try:
        for row in r:
            got.append((r.line_num, row, f.tell()))
    except csv.Error as e:
        got.append(("Error", str(e)))
    print(repr(newline), got)

f = io.StringIO("h1,h2\n1,2\n3,4\n5,6\n温,度\n")
r = csv.reader(f)
print(next(r), f.readline(), next(r), f.tell())
f.seek(0)
print(next(r), r.line_num)
f.seek(0, 2)
f.write("7,8\n9,10")
print(list(r), r.line_num)
f.seek(6)
print(next(r), f.read(2))

f = io.StringIO("p,q\nr,s\n")
r = csv.reader(f)
print(next(r))
f.close()
try:
    next(r)
except ValueError as e:
    print("ValueError", e)

f = io.StringIO("abcdef,1\nabc,2\n")
r = csv.reader(f)
old = csv.field_size_limit(5)
try:
    next(r)
except csv.Error as e:
    print("Error", e)
csv.field_size_limit(old)
print(next(r), f.tell())

print(list(csv.reader(io.StringIO("a;b|c\n'x;y';z\n"), delimiter=";", quotechar="'")))
print(list(csv.reader(io.StringIO('a,\\,b\n"q" ,r\n'), escapechar="\\")))
print(list(csv.reader(io.StringIO(" a, b\n1,2\n"), skipinitialspace=True)))
print(list(csv.reader(io.StringIO('1,"x"\n'), quoting=csv.QUOTE_NONNUMERIC)))
print(list(csv.reader(io.StringIO(""))), list(csv.reader(io.StringIO("\n\n"))))


class Lines(io.StringIO):
    def __next__(self):
        return super().__next__().upper()


print(list(csv.reader(Lines("a,b\nc,d\n"))))
d = csv.DictReader(io.StringIO("k,v\n温度,1\n\n压力,2"))
print([(d.line_num, row) for row in d])
