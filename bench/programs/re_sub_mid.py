# Regular expressions over many mid-sized texts (a few kilobytes each, as config files, mails
# and reports are): match at the start, fullmatch of fields, finditer with named groups,
# sub with a template and with a function, and alternations with case folding.
import re

words = ["pump", "valve", "Motor", "SENSOR", "tank", "温度", "压力", "flow"]
texts = []
for t in range(60):
    parts = []
    for i in range(60):
        w = words[(t + i) % len(words)]
        parts.append("%s_%d = %d.%02d ; # note %s at 10.0.%d.%d <ops%d@plant.example>\n" % (
            w, i, (t * i) % 500, i % 100, w.lower(), t % 256, i, i % 9))
    texts.append("".join(parts))

assign = re.compile(r"^(?P<name>\w+)_(?P<idx>\d+) = (?P<val>\d+\.\d+)", re.M)
ip = re.compile(r"\b(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})\b")
mail = re.compile(r"<([a-z0-9]+)@([a-z.]+)>")
kind = re.compile(r"pump|valve|motor|sensor", re.I)
number = re.compile(r"\d+\.\d+")
field = re.compile(r"[A-Za-z_]\w*")


def scale(m):
    return "%.1f" % (float(m.group(0)) * 2)


total = 0
for rep in range(7):
    for text in texts:
        for m in assign.finditer(text):
            total += int(m.group("idx")) + len(m.group("name"))
            if field.fullmatch(m.group("name")):
                total += 1
        total += sum(int(m.group(4)) for m in ip.finditer(text))
        total += len(mail.findall(text))
        total += len(kind.findall(text))
        out = mail.sub(r"<\1 at \2>", text)
        out = number.sub(scale, out)
        total += len(out)
        for line in text.splitlines()[:20]:
            m = assign.match(line)
            if m and kind.search(line):
                total += 3
print(total)
