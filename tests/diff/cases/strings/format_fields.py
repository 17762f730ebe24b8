# Format fields the way report writers use them: fill, alignment, width, precision and grouping
# over ASCII and Chinese texts, nested spec fields, %-formatting of a mapping, joins of every
# shape and splits with a limit.
w, p = 9, 2
print(f"{3.14159:{w}.{p}f}|{'ab':{'*'}^{w}}|{-7:{'0'}{w}d}|{'x':{'>'}{w - 6}}|")
print(f"{'温度':中^8}|{'x':é<4}|{'压力':>6}|{'泵站':<5}|{'流':^4}|")
print(f"{1234567.891:,.2f}|{1234567:_d}|{-42:+8d}|{255:#010x}|{255:#b}|{0.5:.1%}|{12:^+7}|")
print(f"{12345678901234567890:,}|{-0.0:+.1f}|{1e300 * 10:>6}|{1e-5:.3g}|{2.5:08.2e}|")
print("{:.3s}|{:>5.2s}|{:^7}|".format("温度传感器", "abc", "中文"), "%-5.2s|%5s|" % ("温度传感器", "中"))
print("%(name)-6s|%(n)05d|%(v)8.3f|%(n)x" % {"name": "泵", "n": 7, "v": 2.5})
print("%-10s %6d %8.2f %s %x|%+d|% d|%5.1f%%" % ("阀门", 42, 3.14159, True, 255, 5, 5, 99.5))
rows = [("泵站%d" % i, i, i * 0.37) for i in range(3)]
print(";".join(f"{name:<6}|{n:>3d}|{v:6.2f}" for name, n, v in rows))
print(";".join("{0}:{1:03d}:{v:.1f}".format(name, n, v=v) for name, n, v in rows))
print(repr("|".join([])), repr("|".join(["一"])), "、".join(("甲", "乙", "丙")), "-".join(str(i) for i in range(4)))
print(repr("".join(["", "", ""])), "".join(["a", "温", "b"]), ", ".join({"k1": 1, "键": 2}))
for bad in (["a", 1], ("a", None), ["ok", b"x"]):
    try:
        ",".join(bad)
    except TypeError as e:
        print(e)
s = "a,b,,c,"
print(s.split(",", 1), s.split(",", 0), s.split(",", -1), s.rsplit(",", 2), "".split(","), ",".split(","))
print("温度,压力,,流量".split(",", 2), "x::y::z".split("::", 1), "x::y::z".rsplit("::", 1))
print("a b  c".split(maxsplit=1), "一，二，三".split("，"), "一，二，三".rsplit("，", maxsplit=1))
big = ",".join(["温度传感器", "压力", "72.5", "正常"] * 5000)
parts = big.split(",")
print(len(big), len(parts), parts[-1], ",".join(parts) == big, len(big.replace(",", ";;")), big.count("压力"))
# The same spec texts over and over, with values of different kinds, so that a spec read once is
# read right every time (and a bad one refused every time).
specs = ["5", "5d", ">5", "<5", "^5", "05", "+5", "x", "#x", ",", "_", ".2", ".2f", "10.3f",
         "<10.3f", "*^12.4f", "中>6", "é<7.1%", "+12,.2f", "12.34", "q", ".", "5d"]
text_specs = ["5", ">5", "^5", ".1", "中^7.3", "x", "5d", "*<6"]
for rep in range(3):
    line = []
    for spec in specs:
        for v in (7, -3.5, 12345.678):
            try:
                line.append(format(v, spec))
            except ValueError as e:
                line.append(str(e))
    for spec in text_specs:
        try:
            line.append(format("温度ab", spec))
        except ValueError as e:
            line.append(str(e))
    print(rep, "|".join(line))
# %-conversions of ints in every base, with widths, zero fill and flags.
vals = [0, 7, -255, 255, 4095, -1, True, False, 2**40, -(2**47) + 1]
for f in ["%x", "%X", "%o", "%5x", "%-6X|", "%06x", "%08o", "%-07o|", "%#x", "%#06X", "%+x", "% o", "%3d", "%05d", "%-5d|", "%d"]:
    print(f, "|".join(f % v for v in vals))
print("%x %X %o" % (2**70, -(2**70), 2**65))
print("%c%s%x" % ("中", "温", 171), "%(a)x|%(b)05X" % {"a": 171, "b": -171})
# Fixed notation around the 64-bit digit boundary, both signs.
vals = [0.0, 0.5, 1.5e10, 1.8446744073709552e10, 9.999999999e9, 1e10, 1.0000000001e10, 2.675, 123456.789, 1e-9, 5e-10, 0.1, 17179869184.0, 18446744073.709553, 99999999999.5]
for d in (0, 1, 2, 3, 6, 9):
    print(d, "|".join(format(v, ".%df" % d) for v in vals))
    print(d, "|".join(("%%.%df" % d) % -v for v in vals))
