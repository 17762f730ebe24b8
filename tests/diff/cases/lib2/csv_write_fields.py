# Rows written by csv.writer under each quoting and dialects of one-byte and Chinese special
# characters: fields holding the delimiter, the quote, the escape, a line end or the
# terminator's own characters, numbers, bools, None and big ints, a lone empty field, and the
# counts writerow answers into a StringIO and into a file-like object of its own.
import csv
import io

rows = [["a", "b,c", 'say "hi"', "x\ny", "tab\there", "", 12, -3.5, None, 10 ** 30],
        ["温度", "压,力", "引“号”", "斜\\杠", "a\r\nb", "末"],
        [""], ["semi;colon", "pipe|bar", "#hash", "end!"]]
dialects = [{}, {"quoting": csv.QUOTE_ALL}, {"quoting": csv.QUOTE_NONNUMERIC},
            {"quoting": csv.QUOTE_NONE, "escapechar": "\\"}, {"escapechar": "\\"},
            {"delimiter": ";", "quotechar": "'", "lineterminator": "#!\n"},
            {"delimiter": "，", "quotechar": "“", "lineterminator": "。\n"},
            {"delimiter": "|", "lineterminator": "|\n", "escapechar": "!"}]
for kw in dialects:
    out = io.StringIO()
    w = csv.writer(out, **kw)
    counts = []
    for row in rows:
        try:
            counts.append(w.writerow(row))
        except csv.Error as e:
            counts.append("Error " + str(e))
    print(kw, counts)
    print(repr(out.getvalue()))


class Sink:
    def __init__(self):
        self.parts = []

    def write(self, text):
        self.parts.append(text)
        return -len(text)


s = Sink()
print(csv.writer(s).writerow(["p", "q r"]), s.parts)
out = io.StringIO()
out.write("head\n")
out.seek(2)
w = csv.writer(out)
print(w.writerow(["ab", "c"]), repr(out.getvalue()), out.tell())
print(w.writerow([1, 2]), repr(out.getvalue()), out.tell())
out.seek(0, 2)
print(w.writerow(["z"]), repr(out.getvalue()), out.tell())
