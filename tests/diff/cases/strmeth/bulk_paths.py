# Split, join, replace, find and count over long and short texts, and what is known of their
# results afterwards (lengths, positions, isascii), plus the codecs' error handlers.


def show(label, fn):
    try:
        print(label, fn())
    except Exception as e:
        print(label, type(e).__name__, e)


long_ascii = "Tank-01,Level,72.5,OK;" * 500
long_cjk = "温度传感器,压力,72.5,正常;" * 300
long_mixed = ("é中,\U0001F600a;" * 200) + "end"

# split: edges of the separator, empty parts, non-ASCII separators
for text, sep in [("", ","), (",", ","), (",a,,b,", ","), ("a,b", ",,"), ("温度,,压力", ","),
                  ("温度传感器温度", "温度"), ("x中y中", "中"), ("abc", "abc"), ("ab", "abc")]:
    parts = text.split(sep)
    print(repr(text), repr(sep), parts, [len(p) for p in parts], [p.isascii() for p in parts])
    print(" ", text.split(sep, 1), text.rsplit(sep, 1), text.split(sep, 0))
show("empty sep", lambda: "a,b".split(""))
show("empty sep r", lambda: "a,b".rsplit(""))

for text in [long_ascii, long_cjk, long_mixed]:
    parts = text.split(",")
    print(len(parts), parts[:3], parts[-2:], [len(p) for p in parts[:5]], all(p.isascii() for p in parts))
    # Parts are indexed and searched after the split: their positions must be right.
    print([p[-1:] for p in parts[1:4]], [p.find(";") for p in parts[1:6]], [p[::2] for p in parts[2:4]])

    # join: sizes, separators of other widths, the parts read back by position
    for sep in [",", "", "→", "ab"]:
        joined = sep.join(parts)
        print(repr(sep), len(joined), joined == text.replace(",", sep), joined[:9], joined[-7:],
              joined.isascii(), joined[len(joined) // 2:len(joined) // 2 + 5], joined.find("72.5", 100))

    # replace: with a count, of another width, nothing to replace
    for old, new, count in [(",", ";", -1), (",", "中", -1), (",", "", 3), (";", "|", 2), ("72.5", "x", -1),
                            ("72.5", "7", 1), ("none", "x", -1), (",", ";", 0)]:
        out = text.replace(old, new, count)
        print(repr(old), repr(new), count, len(out), out.isascii(), out[:12], out[-6:], out.count(new) if new else "")

    # find and count: missing needles, non-ASCII needles, bounds
    print(text.find("not there"), text.find("正常"), text.rfind("正常"), text.find("a;", 5, 400),
          text.count(";"), text.count("正"), text.count(","), text.count(",", 10, 200), text.count(""),
          text.find(""), text.find("", len(text)), text.index(text[-4:]))
show("index missing", lambda: long_cjk.index("not there"))
show("count type", lambda: long_ascii.count(1))

# overlapping patterns count once per non-overlapping match; the byte counter's word tails
for text, sub in [("aaaa", "aa"), ("aaaaa", "aa"), ("中中中", "中中"), ("abababa", "aba"), (";" * 17, ";"),
                  ("x;" * 9 + ";", ";"), ("é;" * 11, ";"), (";" * 8, ";;;")]:
    print(repr(text), repr(sub), text.count(sub), text.find(sub), text.rfind(sub))

# long repetitions keep what is known of their text
for unit in ["ab", "中文", "a中", ""]:
    rep = unit * 3000
    print(repr(unit), len(rep), rep.isascii(), rep[4000:4004], rep.find(unit[-1:] + "x"), len(rep.upper()))

# join of other iterables and of wrong items
class S(str):
    pass

print(",".join(("a", "中", "c")), "-".join(x for x in ["p", "q"]), "+".join([S("s"), "t"]), repr("".join([])))
show("join int", lambda: ",".join(["a", 1]))
show("join bytes", lambda: ",".join(["a", b"b"]))

# codecs: error handlers on bad UTF-8 and GBK, characters GBK has no form for
bad_utf8 = [b"ok\xff", b"\xe4\xb8", b"a\xc3(b", b"\xed\xa0\x80", b"\xf0\x9f\x98\x80z\x80", "中".encode() * 3000 + b"\xfe"]
for data in bad_utf8:
    for errors in ["strict", "replace", "ignore"]:
        show(f"u8 {data[:8]!r} {errors}", lambda: (lambda s: (len(s), s[-3:]))(data.decode("utf-8", errors)))
bad_gbk = [b"\x80", b"\xff", b"a\xb0", b"\xb0\x7f", b"\xb0\xa1\x81\x30", "温度".encode("gbk") * 2000 + b"\xfe"]
for data in bad_gbk:
    for errors in ["strict", "replace", "ignore"]:
        show(f"gbk {data[:8]!r} {errors}", lambda: (lambda s: (len(s), s[-3:]))(data.decode("gbk", errors)))
for text in ["温度\U0001F600", "a\u20ac", "中" * 3000 + "\u0e01"]:
    for errors in ["strict", "replace", "ignore"]:
        show(f"enc {text[-2:]!r} {errors}", lambda: (lambda b: (len(b), b[-4:]))(text.encode("gbk", errors)))
cjk_bytes = long_cjk.encode("gbk")
print(len(cjk_bytes), cjk_bytes[:12], cjk_bytes.decode("gbk") == long_cjk, len(long_mixed.encode("utf-8").decode()))
