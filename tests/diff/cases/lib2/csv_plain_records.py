# Records without quotes, read as lists and as dicts: empty and trailing fields, a line of
# only its line end, Chinese fields (which index and slice as text), fields at and past the
# size limit, other one-character delimiters, and DictReader's line_num across blank lines,
# with names set later or given by a subclass's own fieldnames.
import csv
import io

text = "a,b,c\r\n1,,3\n,,\n\n4,5,\r\n温度,压力,流量\nx\n"
for row in csv.reader(io.StringIO(text)):
    print(row, [f[:1] for f in row], [len(f) for f in row])
print(list(csv.reader(["p;q;;r\n", "p|q\n"], delimiter=";")))
print(list(csv.reader(["p\tq\t\n"], dialect="excel-tab")), list(csv.reader(["一·二·三\n"], delimiter="·")))

old = csv.field_size_limit(5)
for line in ["abcde,12345\n", "abcdef,1\n", "温度温度温,x\n", "温度温度温度,x\n"]:
    try:
        print(list(csv.reader([line])))
    except csv.Error as e:
        print("Error", e)
csv.field_size_limit(old)

r = csv.DictReader(io.StringIO("id,name\n\n1,ana\n\n\n2,bo\n3\n4,eli,extra\n"), restval="?")
for row in r:
    print(r.line_num, row, row["id"][:1])
r = csv.DictReader(io.StringIO("1,ana\n2,bo\n"))
r.fieldnames = ["n", "who"]
print([(r.line_num, row) for row in r])


class Upper(csv.DictReader):
    @property
    def fieldnames(self):
        names = super().fieldnames
        return [n.upper() for n in names] if names else names


u = Upper(io.StringIO("k,v\n1,2\n\n3,4\n"))
print([(u.line_num, row) for row in u])
