# count() of a one-character needle over texts around the 8- and 128-byte block sizes, with
# matches at block edges, over Chinese text and within ranges; join() with empty and long
# separators, empty items, non-ASCII items and the error of a non-str item.
for n in [0, 1, 7, 8, 9, 127, 128, 129, 255, 256, 257, 300, 1000]:
    for text in ["x" * n, ";" * n, ("ab;" * n)[:n], ("温;" * n)[:n], (";" + "y" * 127) * (n // 128 + 1)]:
        row = [text.count(";"), text.count("x"), text.count(";", 5), text.count(";", 1, n - 1),
               text.count(";", -130), text.count("温")]
        print(n, len(text), row)
s = "".join([";" if i % 128 in (0, 127) else "." for i in range(1024)])
print(s.count(";"), s.count(";", 127, 129), s.count(";", 128, 256), s.count("."))
for sep in ["", ",", "<->", "温度"]:
    for items in [[], [""], ["", ""], ["a"], ["a", "", "b"], ["温", "x" * 40, "é"], [str(i) for i in range(300)]]:
        out = sep.join(items)
        print(repr(sep), len(items), len(out), out[:20], out[-20:], out.isascii(), out.count(sep or "."))
    print(sep.join(("t", "u")), sep.join(iter(["i", "j"])), sep.join({"k": 1}))
for bad in [["a", 1], ["a", None, "b"], [b"x"], ["a", ["b"]]]:
    try:
        ",".join(bad)
    except TypeError as e:
        print(e)
