# csv: reading quoted, escaped and multi-line fields under dialects; writing with each quoting mode; DictReader/DictWriter.
import csv
import io
rows = list(csv.reader(['a,b,c\r\n', '1,"two, three",4\r\n', '"say ""hi""",,x\r\n', '\r\n', 'last']))
print(rows)
print(list(csv.reader(['"multi\n', 'line",end\n'])))
print(list(csv.reader(["a;b;'c;d'"], delimiter=";", quotechar="'")))
print(list(csv.reader(['a\\,b,c'], escapechar="\\")))
print(list(csv.reader(['  x,  y'], skipinitialspace=True)))
print(list(csv.reader(['1,"2",3.5'], quoting=csv.QUOTE_NONNUMERIC)))
print(list(csv.reader(['a\tb'], dialect="excel-tab")))
for q in (csv.QUOTE_MINIMAL, csv.QUOTE_ALL, csv.QUOTE_NONNUMERIC):
    s = io.StringIO()
    w = csv.writer(s, quoting=q)
    print(w.writerow(["a", 1, 2.5, None, 'he said "x"', "c,d", "line\nbreak"]), repr(s.getvalue()))
s = io.StringIO()
w = csv.writer(s, quoting=csv.QUOTE_NONE, escapechar="\\")
w.writerow(["a,b", "c"])
w.writerows([[1, 2], [""]]) if False else w.writerows([[1, 2]])
print(repr(s.getvalue()))
s = io.StringIO()
csv.writer(s).writerow([""])
print(repr(s.getvalue()))
s = io.StringIO()
csv.writer(s, lineterminator="\n", delimiter="|").writerow(["x|y", "z"])
print(repr(s.getvalue()))
try:
    csv.writer(io.StringIO(), quoting=csv.QUOTE_NONE).writerow(["a,b"])
except csv.Error as e:
    print("Error", e)
try:
    list(csv.reader(['"abc"x'], strict=True))
except csv.Error as e:
    print("Error", e)
print(list(csv.reader(['"abc"x,y'])))
data = "name,age\nann,30\nbob,25,extra\ncid\n"
for r in csv.DictReader(io.StringIO(data), restkey="more", restval="?"):
    print(r)
rd = csv.DictReader(io.StringIO(data))
print(rd.fieldnames, rd.line_num)
s = io.StringIO()
dw = csv.DictWriter(s, fieldnames=["a", "b"], restval="-")
dw.writeheader()
dw.writerow({"a": 1})
dw.writerows([{"a": 2, "b": 3}])
print(repr(s.getvalue()))
try:
    dw.writerow({"c": 1})
except ValueError as e:
    print("ValueError", e)
csv.register_dialect("pipes", delimiter="|", quoting=csv.QUOTE_ALL)
print(list(csv.reader(['"a"|b'], "pipes")), "pipes" in csv.list_dialects(), csv.get_dialect("pipes").delimiter)
try:
    csv.get_dialect("nope")
except csv.Error as e:
    print("Error", e)
sn = csv.Sniffer().sniff("a;b;c\n1;2;3\n")
print(sn.delimiter, csv.Sniffer().has_header("name,age\nann,30\nbob,25\n"))
print(list(csv.reader(["a,\r\n", '"q",\n', 'x"y,z\n', '"",""\n', ',\n', '"a""b"', "plain"])))
old_limit = csv.field_size_limit(4)
try:
    list(csv.reader(["abcdef,x"]))
except csv.Error as e:
    print("Error", e)
csv.field_size_limit(old_limit)
for sample in ["a,b,c\n1,2,3\n4,5,6\n", "a;b;c\n1;2;3\n", "a\tb\n1\t2\n", '"x","y"\n"1","2"\n', "name|age\nann|3\n", "'a' 'b'\n'1' '2'\n", "a, b, c\n1, 2, 3\n"]:
    try:
        d = csv.Sniffer().sniff(sample)
        print(repr(d.delimiter), repr(d.quotechar), d.doublequote, d.skipinitialspace)
    except csv.Error as e:
        print("Error", e)
print(csv.Sniffer().has_header("name,age\nann,30\nbob,25\n"), csv.Sniffer().has_header("1,2\n3,4\n5,6\n"))
