# Every GBK lead/trail pair decoded, and every BMP character outside the private-use range
# encoded; only a digest and the refused counts are printed.
ok = 0
bad = 0
h = 0
for lead in range(0x81, 0xFF):
    for trail in range(0x40, 0xFF):
        try:
            c = bytes([lead, trail]).decode("gbk")
            ok += 1
            h = (h * 31 + ord(c[0]) * 7 + len(c)) % 1000000007
        except UnicodeDecodeError:
            bad += 1
print("decode", ok, bad, h)
ok = 0
bad = 0
h = 0
for cp in range(0x80, 0x10000):
    if 0xD800 <= cp <= 0xF8FF:
        continue
    try:
        b = chr(cp).encode("gbk")
        ok += 1
        h = (h * 131 + b[0] * 256 + b[-1] + len(b)) % 1000000007
    except UnicodeEncodeError:
        bad += 1
print("encode", ok, bad, h)
