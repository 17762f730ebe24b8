# findall, search, sub and split with precompiled patterns over a generated 1 MB log with
# Chinese fields (re_text_calls does the module-function side).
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

ts = re.compile(r"(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})")
temp = re.compile(r"温度=(\d+)\.(\d)")
err = re.compile(r"\[错误\] 设备=(\w+)-(\d+)")
user = re.compile(r"用户=(user\d+)")
sep = re.compile(r"\s+\[|\]\s+")

total = 0
for rep in range(3):
    total += len(ts.findall(log))
    total += sum(int(a) for a, b in temp.findall(log))
    total += len(err.findall(log))
    found = 0
    pos = 0
    while True:
        m = user.search(log, pos)
        if m is None or found >= 2000:
            break
        found += 1
        pos = m.end()
    total += found
    out = temp.sub(r"T=\1.\2", log)
    total += len(out)
    total += len(sep.split(log[:200000]))
print(total)
