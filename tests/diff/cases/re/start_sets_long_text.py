# Patterns whose first character is one of several (an alternation, a class, a group around
# either) and patterns with no fixed first character, over long mixed texts that a scan reads
# far beyond where it starts: findall, finditer spans, sub with a group template, split, search
# from a position, empty matches, IGNORECASE, MULTILINE anchors and lookbehind.
import re

parts = ["温度=21.5 ", "é ", "abc ", "😀x ", "[错误] 设备=泵站-7\n", "Kelvin K ", "\u212a ", "  \t ", "用户=user12 "]
text = "".join(parts[(i * 7) % len(parts)] for i in range(3000))
short = text[:300]

patterns = [
    r"\s+\[|\]\s+", r"(?:温|😀)\S", r"(温|x)(\w)", r"[a-c]+|\d+", r"[^\x00-\x7f]+",
    r"(?i)k\w*", r"(?i)[k-m]", r"(?i)S+", r"^\[\S+", r"(?m)^\[\S+", r"(?m)\d$",
    r"x*", r"(?:a|)", r"\b\w", r"温度=(\d+)\.(\d)",
    r"((?:ab|😀)|c)+", r"(?:[\d.]+)|(?:user\d+)", r".温", r"(?s).温", r"😀x", r"(?i)温度|É",
    r"\n\[", r"(?i)kelvin",
]
for p in patterns:
    rx = re.compile(p)
    found = rx.findall(text)
    spans = [m.span() for m in rx.finditer(text)]
    print(p, len(found), found[:3], found[-2:], spans[:2], spans[-2:], sum(a + b for a, b in spans) % 100003)
    mid = rx.search(text, 12011)
    print(" mid", mid.span() if mid else None, mid.group() if mid else None)
    back = rx.search(text, 12011, 12060)
    print(" bounded", back.span() if back else None, bool(rx.match(text, 4)), bool(rx.fullmatch(short)))
    out = rx.sub(r"<\g<0>>", text)
    print(" sub", len(out), out[:50], out[-50:], len(rx.sub("", short)))
    pieces = rx.split(text)
    print(" split", len(pieces), pieces[:4], pieces[-2:])

# Lookbehinds over a short text (they retry every earlier start).
for p in [r"(?<=设备=)\w+", r"(?<!\d)\d", r"(?<=\s)\[|\](?=\s)"]:
    rx = re.compile(p)
    print(p, rx.findall(short)[:4], [m.span() for m in rx.finditer(short)][-2:], rx.sub("|", short)[-40:])

# A search walked along the text with pos, as a tokenizer does.
rx = re.compile(r"用户=(user\d+)|\[(错误)\]")
pos = 0
hits = []
while True:
    m = rx.search(text, pos)
    if m is None:
        break
    hits.append((m.start(), m.group(1), m.group(2)))
    pos = m.end()
print(len(hits), hits[:3], hits[-2:])
print(re.sub(r"温度=(\d+)\.(\d)", r"T=\2.\1", text)[-80:])
print(re.subn(r"(?i)(k)", r"[\1]", text[:2000])[1], re.split(r"(\s)\s*", short)[:9])
