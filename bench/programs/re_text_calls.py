# The module functions, which compile their pattern on every call, over the 1 MB log of
# re_text: findall, sub and split of the whole text and a search per line.
import re

levels = ["信息", "警告", "错误"]
devices = ["泵站", "阀门", "温控器", "电机"]
lines = []
i = 0
size = 0
while size < 1000000:
    line = "2026-12-%02d %02d:%02d:%02d [%s] 设备=%s-%d 温度=%d.%d 压力=%dkPa 用户=user%d 消息：第%d次读数正常\n" % (
        1 + i % 28, i % 24, i % 60, (i * 7) % 60, levels[i % 3], devices[i % 4], i % 97,
        20 + i % 30, i % 10, 90 + i % 20, i % 50, i)
    lines.append(line)
    size += len(line)
    i += 1
log = "".join(lines)

total = 0
for rep in range(3):
    total += len(re.findall(r"(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})", log))
    total += len(re.sub(r"温度=(\d+)\.(\d)", r"T=\1.\2", log))
    total += len(re.split(r"\s+\[|\]\s+", log[:200000]))
    total += sum(1 for line in lines[:5000] if re.search(r"\[错误\]", line))
print(total)
