# Positions in long texts of mixed widths (one, two, three and four bytes per character): every
# index from both ends, slices across blocks of sixteen characters, and the ends themselves.
texts = [
    "温度a压力" * 30,
    "é" * 100,
    "a" * 70 + "😀" * 5 + "bé" * 20,
    "😀x" * 40,
    "ab" * 40 + "温",
    "x" + "温" * 80,
    "".join(chr(c) for c in range(0x20, 0x20000, 997) if not 0xD800 <= c < 0xE000),
]
for t in texts:
    n = len(t)
    assert "".join(t[i] for i in range(-n, n)) == t + t
    chars = list(t)
    for i in range(0, n, 7):
        for j in range(i, n + 3, 5):
            assert t[i:j] == "".join(chars[i:j]), (i, j)
    print(n, t[0], t[-1], t[n // 2], t[-n], t[15], t[16], t[-16], t[-17])
    print(t[3:19], t[-17:-1], t[::7], t[::-9], t.find("a"), t.rfind("x"))
    for bad in (n, -n - 1):
        try:
            t[bad]
        except IndexError as e:
            print("IndexError", e)
# A text indexed, then joined into another and indexed again.
u = texts[0] + texts[3]
print(len(u), u[149], u[150], u[-1], u[len(texts[0]) - 1])
