# DictReader's rows as dicts: rows longer and shorter than the names (restkey and restval,
# None by default, a restkey that is also a name), repeated names (the last field wins, the
# first place stays), names given as a tuple, as ints and as None, names a row cannot key
# (a list, an instance with its own hash), and a reader whose rows are not lists.
import csv
import io

text = "a,b,c\n1,2,3\n4,5\n6,7,8,9,10\n11\n\n12,13,14\n"
for kwargs in [{}, {"restkey": "rest"}, {"restval": "?"}, {"restkey": "b", "restval": 0},
               {"restkey": ("k", 1), "restval": []}]:
    print(kwargs, list(csv.DictReader(io.StringIO(text), **kwargs)))

print(list(csv.DictReader(io.StringIO("x,y,x\n1,2,3\n4\n"))))
print(list(csv.DictReader(io.StringIO("1,2,3,4\n5\n"), fieldnames=("p", "q", "p"), restval="-")))
print(list(csv.DictReader(io.StringIO("1,2\n3,4,5\n"), fieldnames=[10, None], restkey=10)))
print(list(csv.DictReader(io.StringIO("1,2\n"), fieldnames=[])))
print(list(csv.DictReader(io.StringIO("1,2\n3\n"), fieldnames=["only"], restkey=None)))

try:
    list(csv.DictReader(io.StringIO("1,2,3\n"), fieldnames=["a"], restkey=["bad"]))
except TypeError as e:
    print("TypeError", "unhashable" in str(e))
try:
    list(csv.DictReader(io.StringIO("1,2\n"), fieldnames=["a", ["b"]]))
except TypeError as e:
    print("TypeError", "unhashable" in str(e))


class Name:
    def __init__(self, text):
        self.text = text

    def __hash__(self):
        return hash(self.text)

    def __eq__(self, other):
        return isinstance(other, Name) and other.text == self.text

    def __repr__(self):
        return "Name(" + self.text + ")"


rows = list(csv.DictReader(io.StringIO("1,2,3\n"), fieldnames=[Name("a"), Name("a"), "b"]))
print(rows, rows[0][Name("a")])


class Rows:
    # A reader of tuples: the dict is still the names paired with the fields.
    def __init__(self, rows):
        self.rows = iter(rows)
        self.line_num = 0

    def __next__(self):
        self.line_num += 1
        return next(self.rows)


r = csv.DictReader(io.StringIO(""), fieldnames=["a", "b"])
r.reader = Rows([("1", "2"), ("3", "4", "5"), ("6",)])
print([row for row in r], r.line_num)
d = next(csv.DictReader(io.StringIO("a,b\n1,2\n")))
d["c"] = 3
print(d, type(d).__name__, len(d))

# Over a StringIO: blank lines before a record the character reader must take (a quoted line
# break), the file's position and line_num after each row, and a field limit met mid-file.
f = io.StringIO('a,b\n\n\n1,2\n\n"x\ny",3\n4,"5"\r\n\n')
r = csv.DictReader(f, restkey=("more",))
print([(r.line_num, f.tell(), row) for row in r], r.line_num)
f = io.StringIO("k,v\n1,2\n\n1234567,8\n")
r = csv.DictReader(f)
print(next(r), f.tell())
old = csv.field_size_limit(4)
try:
    next(r)
except csv.Error as e:
    print("Error", e, r.line_num)
csv.field_size_limit(old)
print(list(r), r.line_num)
