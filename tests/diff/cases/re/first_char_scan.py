# Searches whose pattern starts with one character, over ASCII and Chinese subjects: the
# matches, spans and counts with pos and endpos bounds, at the very start and end, with no
# occurrence at all, case-insensitive, and under match() and fullmatch(), which try one place.
import re

ascii_text = ("abc [x] def [yy] " * 50) + "[end]"
wide_text = ("设备=泵站 温度=21.5 用户=user7 " * 40) + "温度=9.9"
patterns = [r"\[(\w+)\]", r"温度=(\d+)\.(\d)", r"用户=(user\d+)", r"e", r"z", r"设", r"\]$", r"(?i)X", r"\d+"]
for text in (ascii_text, wide_text, "", "[", "温"):
    for p in patterns:
        rx = re.compile(p)
        found = rx.findall(text)
        spans = [m.span() for m in rx.finditer(text)][:3]
        bounded = rx.search(text, 5, 60)
        late = rx.search(text, len(text) - 4)
        print(p, len(found), found[:2], spans,
              bounded.span() if bounded else None, late.span() if late else None,
              bool(rx.match(text)), bool(rx.match(text, 1)), bool(rx.fullmatch(text)))
pos = 0
hits = []
rx = re.compile(r"用户=(user\d+)")
while True:
    m = rx.search(wide_text, pos)
    if m is None:
        break
    hits.append(m.start())
    pos = m.end()
print(len(hits), hits[:3], hits[-1])
print(re.sub(r"温度=(\d+)", r"T\1", wide_text)[:60], re.split(r"\[", ascii_text)[:3])
