# split and rsplit at white space, with and without maxsplit, on ASCII and Chinese texts and the
# full-width space; the parts are new texts of their own (slices of them read as any text).
texts = ["  a  b  c", "a b", "one", "", "   ", "温度 压力\u3000流量", "x\x85y\xa0z\u2028w"]
for s in texts:
    print(ascii(s), ascii(s.split()), ascii(s.rsplit()))
    for n in (0, 1, 2, 5):
        print(" ", n, ascii(s.split(None, n)), ascii(s.split(maxsplit=n)))
words = "alpha beta  gamma".split(None, 1)
print(words, [w[1:3] for w in words], [len(w) for w in words], "温度 压力".split()[0][-1])
print(ascii("  pad \t".strip()), ascii(" x".lstrip()), ascii("x \u3000".rstrip()), "abc".rstrip("c"))
# Word counts around a few dozen, where a split's parts stop fitting a small buffer, with
# maxsplit either side of that count, and Chinese words past it.
for count in (31, 32, 33, 34, 100):
    s = " ".join(f"w{i}" if i % 3 else f"温{i}" for i in range(count))
    parts = s.split()
    print(count, len(parts), parts[0], parts[30:], ascii(s.rsplit()[-1]))
    for n in (31, 32, 33):
        cut = s.split(None, n)
        print(" ", n, len(cut), ascii(cut[-1][:12]), cut[n - 1] if n <= len(cut) else None)
# Every ASCII white space byte between, before and after words; the parts as keys and texts.
for s in ["\ta\nb\x0bc\x0cd\re  ", "word ", " x", "a" * 40 + " " + "b"]:
    parts = s.split()
    print(ascii(parts), [len(p) for p in parts], [p[-1] for p in parts], [p.upper() for p in parts],
          {"a": 1, "x": 2, "word": 3}.get(parts[0]), parts == s.split(None, -1))
