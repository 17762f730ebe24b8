# findall, search, sub and split with precompiled patterns over a generated 1 MB log with
# Chinese fields; then the same work through the module functions, which compile each time.
import re
import time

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

t0 = time.perf_counter()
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
t1 = time.perf_counter()
for rep in range(3):
    total += len(re.findall(r"(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})", log))
    total += len(re.sub(r"温度=(\d+)\.(\d)", r"T=\1.\2", log))
    total += len(re.split(r"\s+\[|\]\s+", log[:200000]))
    total += sum(1 for line in lines[:5000] if re.search(r"\[错误\]", line))
t2 = time.perf_counter()
print(total)
import sys
print("precompiled %.3f s, module calls %.3f s" % (t1 - t0, t2 - t1), file=sys.stderr)
