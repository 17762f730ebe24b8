# %-conversions with widths and flags of small ints, bools and strs (ASCII and Chinese), beside
# the ones that keep their general rules (precision, signs, big ints, floats).
for fmt in ["%6d|", "%-6d|", "%06d|", "%-06d|", "%0-6d|", "%1d|", "%0d|", "%006d|", "%3i|", "%-3u|", "%08d|", "%+6d|",
            "% 6d|", "%6.3d|", "%#6d|"]:
    print(fmt, [fmt % (v,) for v in [0, 5, -5, 12345678, -2**31, 2**40, True, False]])
for fmt in ["%6s|", "%-6s|", "%06s|", "%-06s|", "%2s|", "%0s|", "%.1s|", "%6.1s|", "%-8s|"]:
    print(fmt, [fmt % (v,) for v in ["", "ab", "泵站", "温度传感器一号", "mixed泵a"]])
print("[%(levelname)-8s] %(levelno)3d %(name)s" % {"levelname": "警告", "levelno": 30, "name": "plant"})
print("%5s|%-5s|%5d" % (None, 1.5, 7), "%10s|" % [1, "中"], "%-4s|%4s|" % (True, (1,)))
