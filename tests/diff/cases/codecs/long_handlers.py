# Long texts through each codec, with the error handlers firing mid-text many times (their
# output longer than what they replace), and runs of ASCII of every length around them.
base = "温度,压力;ab" * 40 + "é€\U0001F600" * 5 + "x" * 17
for enc in ["gbk", "ascii", "latin-1"]:
    for handler in ["replace", "ignore", "backslashreplace", "xmlcharrefreplace"]:
        out = base.encode(enc, handler)
        print(enc, handler, len(out), out[:40], out[-60:])
data = ("温度".encode("gbk") + b"\x80\xff" + b"abcdefgh" * 3 + b"\xd6") * 30 + b"\x81"
for handler in ["replace", "ignore", "backslashreplace"]:
    text = data.decode("gbk", handler)
    print("gbk", handler, len(text), text[:30], text[-30:])
mixed = ("é中\U0001F600a".encode() + b"\xe4\xb8" + b"\xc3" + b"xyzxyzxyz" + b"\xed\xa0\x80" + b"\xf4\x90\x80\x80") * 25
for handler in ["replace", "ignore", "backslashreplace"]:
    text = mixed.decode("utf-8", handler)
    print("utf-8", handler, len(text), text[:20], text[-40:])
long_text = ("温度传感器,压力,72.5,正常;" * 200 + "a" * 7) * 3
print(len(long_text), long_text[999], long_text[-1], long_text[1234:1250], len(long_text.encode()))
print(len(long_text.encode("gbk")), long_text.encode("gbk").decode("gbk") == long_text)
uneven = "".join([("a" * (k % 5) + "é" * (k % 3) + "中" + "\U0001F600" * (k % 2)) for k in range(300)])
print(len(uneven), "".join([uneven[i] for i in range(0, len(uneven), 7)]) == uneven[::7], uneven[100:120])
