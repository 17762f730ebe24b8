# Pseudo-random byte strings through UTF-8 with strict, replace and backslashreplace.
x = 12345
for n in range(300):
    data = []
    for i in range(n % 17 + 1):
        x = (x * 1103515245 + 12345) % 2147483648
        data.append(x >> 16 & 255 if n % 3 else [0xe4, 0xb8, 0xad, 0xf0, 0x9f, 0x98, 0x80, 0xed, 0xa0, 0xc2, 0x41][x >> 16 & 7 + n % 4])
    b = bytes(data)
    try:
        s = b.decode("utf-8")
    except UnicodeDecodeError as e:
        s = str(e)
    print(repr(s), repr(b.decode("utf-8", "replace")), repr(b.decode("utf-8", "backslashreplace")))
