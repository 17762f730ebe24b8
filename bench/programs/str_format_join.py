# String formatting and joining: f-strings with format specs, str.format with positional and
# named fields, %-formatting, join of generated pieces and building a table of Chinese and
# ASCII cells, as report and log writers do.
rows = [("泵站%d" % (i % 17), i, i * 0.37, i % 3 == 0) for i in range(3000)]


def fstrings():
    out = []
    for name, n, v, ok in rows:
        out.append(f"{name:<8}|{n:>6d}|{v:10.3f}|{'是' if ok else '否'}|{n:#x}|{v:.2e}")
    return "\n".join(out)


def formats():
    out = []
    tmpl = "{0}:{1:05d} [{state}] {2!r} {ratio:.1%}"
    for name, n, v, ok in rows:
        out.append(tmpl.format(name, n, name[-1], state="开" if ok else "关", ratio=v / 1200))
    return ";".join(out)


def percent():
    out = []
    for name, n, v, ok in rows:
        out.append("%-10s %6d %8.2f %s %x" % (name, n, v, ok, n))
    return "".join(out)


def table():
    cells = []
    for name, n, v, ok in rows[:800]:
        line = " | ".join([name.center(10), str(n).rjust(6), repr(round(v, 2)).ljust(9)])
        cells.append(line.upper())
    body = "\n".join(cells)
    return body.count("|") + len(body.split("\n"))


total = 0
for rep in range(20):
    total += len(fstrings()) + len(formats()) + len(percent()) + table()
print(total)
