# csv: records split on one line and rows written whole, across dialects, line endings,
# quoting modes and value kinds, with the errors and the line counts that go with them.
import csv
import io

reads = [
    ({}, ['1,"name 1",0.5,"a ""quoted"" note, with comma",plain\r\n', 'x,y\n', 'z\r', 'last']),
    ({}, ['"multi\r\n', 'line ""q""",end\r\n', 'after\n']),
    ({}, ['\r\n', '', ',\n', 'a,\n', '"",""\n', '"a""b"', ',,', '"x"\n']),
    ({}, ['"abc"x,y\n', 'x"y,z\n', 'a"b"\n', '"open\n']),
    ({}, ['"a"  ,b\n', 'é,"ü, ß",日本\n', '"\u00e9""\u00e9"\n']),
    ({"strict": True}, ['"ok",fine\n']),
    ({"delimiter": ";", "quotechar": "'"}, ["a;'b;c';'it''s'\n", "'x'';y\n"]),
    ({"delimiter": "\t"}, ['a\t"b\tc"\t\n']),
    ({"delimiter": "|", "quotechar": "§"}, ["§a|b§|c\n", "§x§§y§\n"]),
    ({"quoting": csv.QUOTE_NONE}, ['a,"b,c",d\n']),
    ({"quoting": csv.QUOTE_ALL}, ['"a",b\n']),
    ({"quoting": csv.QUOTE_NONNUMERIC}, ['1,"2",3.5\n']),
    ({"doublequote": False}, ['"a""b",c\n']),
    ({"doublequote": False, "escapechar": "\\"}, ['"a\\"b",c\n']),
    ({"escapechar": "\\"}, ['a\\,b,c\n', 'x\\\n', 'y\n']),
    ({"skipinitialspace": True}, ['a, b,  "c, d"\n']),
    ("excel-tab", ['a\tb\r\n']),
    ("unix", ['"a","b"\n']),
]
for dialect, lines in reads:
    kwargs = dialect if isinstance(dialect, dict) else {}
    r = csv.reader(lines, dialect, **kwargs) if isinstance(dialect, str) else csv.reader(lines, **kwargs)
    try:
        for row in r:
            print(r.line_num, row)
    except csv.Error as e:
        print(r.line_num, "Error", e)

for dialect, lines in [({"strict": True}, ['"abc"x\n']), ({"strict": True}, ['"open\n']), ({}, [b"bytes\n"])]:
    r = csv.reader(lines, **dialect)
    try:
        print(list(r))
    except csv.Error as e:
        print(r.line_num, "Error", e)

old_limit = csv.field_size_limit(3)
for lines in (["abc,de\n"], ["abcd,e\n"], ['"abcd",e\n'], ['"ab""c"\n']):
    try:
        print(list(csv.reader(lines)))
    except csv.Error as e:
        print("Error", e)
csv.field_size_limit(old_limit)


class Text(str):
    pass


class Shown:
    def __str__(self):
        return "shown, here"


row = ["a", 1, -2, 2 ** 70, 1.5, 1e20, 0.1, float("inf"), None, "", 'say "hi"', "c,d", "line\nbreak",
       "ü,日", Text("sub,text"), Shown()]
writes = [
    {},
    {"quoting": csv.QUOTE_ALL},
    {"quoting": csv.QUOTE_NONNUMERIC},
    {"quoting": csv.QUOTE_MINIMAL, "lineterminator": "\n", "delimiter": "|"},
    {"lineterminator": "\r\n", "quotechar": "'", "doublequote": False, "escapechar": "/"},
    {"delimiter": ";", "quotechar": "'"},
    {"quotechar": "§", "delimiter": "\t"},
    {"escapechar": "\\"},
]
for fmt in writes:
    s = io.StringIO()
    w = csv.writer(s, **fmt)
    print(w.writerow(row), w.writerow(["back\\slash", "x"]), repr(s.getvalue()))
for items in ([""], [None], [1], ["", ""], [], ("t", 2), (x for x in "ab"), [True, False, "cr\rhere"]):
    s = io.StringIO()
    csv.writer(s).writerow(items)
    print(repr(s.getvalue()))

s = io.StringIO()
w = csv.writer(s, quoting=csv.QUOTE_NONE, escapechar="\\")
w.writerow(["a,b", 'q"x', "e\\f", 1.25, None, "n\nl"])
print(repr(s.getvalue()))
failing = [
    ({"quoting": csv.QUOTE_NONE}, ["a,b"]),
    ({"quoting": csv.QUOTE_NONE}, [""]),
    ({"quoting": csv.QUOTE_NONE, "escapechar": "\\"}, [""]),
    ({"doublequote": False}, ['a"b']),
    ({}, 5),
]
for fmt, items in failing:
    s = io.StringIO()
    try:
        csv.writer(s, **fmt).writerow(items)
        print("wrote", repr(s.getvalue()))
    except csv.Error as e:
        print("Error", e, repr(s.getvalue()))
