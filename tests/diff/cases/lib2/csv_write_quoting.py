# When the writer quotes and escapes: bools count as numbers under QUOTE_NONNUMERIC, a lone
# None is an empty field QUOTE_NONE refuses, an escaped quote (doublequote off) needs no quotes
# around its field, and CR or LF make a field quoted only when the line terminator holds them.
# Each row is written twice: as it is, and with an object whose str() the writer must call.
import csv
import io


class Tag:
    def __str__(self):
        return "t,g"


rows = [["a", True, False, None, 'q"x', "r\rs", "n\nm", "e\\f", 7], [None], [""], [True]]
dialects = [{}, {"quoting": csv.QUOTE_NONNUMERIC}, {"quoting": csv.QUOTE_NONE, "escapechar": "\\"},
            {"escapechar": "\\", "doublequote": False}, {"lineterminator": "\n"},
            {"lineterminator": "#"}, {"escapechar": "\\", "doublequote": False, "quotechar": "“"},
            {"doublequote": False}]
for kw in dialects:
    for extra in [[], [Tag()]]:
        out = io.StringIO()
        w = csv.writer(out, **kw)
        res = []
        for r in rows:
            try:
                res.append(w.writerow(r + extra))
            except csv.Error as e:
                res.append(str(e))
        print(kw, len(extra), res, repr(out.getvalue()))

# NUL is an ordinary character to the reader, in plain and quoted fields and on a line alone.
print(list(csv.reader(io.StringIO('a\0b,"c\0"\n\0\n'))), list(csv.reader(["x\0,y\n"])))
print(list(csv.reader(['"p\0\nq",r\n', "s\0\n"])), list(csv.reader(["a\0;b\n"], delimiter=";", escapechar="\\")))
