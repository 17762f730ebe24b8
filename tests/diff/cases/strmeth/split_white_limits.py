# split and rsplit at white space with and without maxsplit: the rest left once the cuts are
# made keeps its white space on the far side, rsplit cuts from the end, and the separator
# controls 0x1C to 0x1F count as white space (to isspace and strip too), next to Chinese text
# and the full-width space.
texts = ["  a  b  c  ", "a b", "one", "", "   ", "温度 压力\u3000流量 ", "\x1ca\x1db\x1ec\x1f", "x\x85y\xa0z\u2028w"]
for s in texts:
    print(ascii(s), ascii(s.split()), ascii(s.rsplit()))
    for n in (0, 1, 2, 5):
        print(" ", n, ascii(s.split(None, n)), ascii(s.rsplit(None, n)), ascii(s.split(maxsplit=n)),
              ascii(s.rsplit(maxsplit=n)))
print([c.isspace() for c in "\x1b\x1c\x1d\x1e\x1f\x20\x21"], ascii("\x1c pad \x1f".strip()),
      ascii("\x1dx".lstrip()), ascii("x\x1e".rstrip()))
words = "alpha beta  gamma".rsplit(None, 1)
print(words, [w[1:3] for w in words], [len(w) for w in words], "温度 压力".rsplit(None, 1)[0][-1])
# A verbose pattern skips only its own narrower white space: 0x1C stays a literal there.
import re
print(bool(re.match("a\x1cb", "a\x1cb", re.X)), bool(re.match("a \tb", "ab", re.X)))
