# Every GBK lead/trail pair decoded and every BMP character outside the surrogates and the
# private-use range encoded, a block at a time through the replace handler, so that every
# refused pair or character shows in the printed text (U+FFFD, "?").
for lead in range(0x81, 0xFF):
    data = bytearray()
    for trail in range(0x40, 0xFF):
        data += bytes([lead, trail, 10])
    print(bytes(data).decode("gbk", "replace").replace("\n", ""))
for block in range(0x0, 0x100):
    if 0xD8 <= block <= 0xF8:
        continue
    text = "".join([chr(cp) for cp in range(max(block * 256, 0x80), block * 256 + 256)])
    print(block, text.encode("gbk", "replace").hex())
