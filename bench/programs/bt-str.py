# str and bytes throughput: split, join, replace and find over 50 MB of ASCII and of mixed
# Chinese text, and UTF-8 and GBK encode/decode of 50 MB.
ascii_line = "Tank-01,Level,72.5,OK;"
cjk_line = "温度传感器,压力,72.5,正常;"
ascii_text = ascii_line * (50000000 // len(ascii_line))
cjk_text = cjk_line * (50000000 // len(cjk_line.encode("utf-8")))
total = 0
for text in [ascii_text, cjk_text]:
    parts = text.split(",")
    total += len(parts)
    joined = ",".join(parts)
    total += len(joined)
    total += len(text.replace(",", ";"))
    total += text.find("not there")
    total += text.count(";")
data = cjk_text.encode("utf-8")
total += len(data.decode("utf-8"))
gbk = cjk_text.encode("gbk")
total += len(gbk) + len(gbk.decode("gbk"))
print(total)
