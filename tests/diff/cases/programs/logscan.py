# A regex-heavy log scanner: parse lines, group by host and status, find slow requests.
import re
from collections import defaultdict, Counter

LINE = re.compile(r'^(?P<host>\d{1,3}(?:\.\d{1,3}){3}) - (?P<user>\S+) \[(?P<ts>[^\]]+)\] '
                  r'"(?P<method>GET|POST|PUT|DELETE) (?P<path>\S+) HTTP/(?P<ver>1\.[01])" '
                  r'(?P<status>\d{3}) (?P<size>\d+|-) (?P<ms>\d+)ms$')
DATE = re.compile(r'(\d{2})/(\w{3})/(\d{4}):(\d{2}):(\d{2}):(\d{2})')
IDS = re.compile(r'/(\d+)(?=/|$)')
BAD = re.compile(r'(?i)(union\s+select|<script|\.\./)')

def make_lines(n):
    methods = ["GET", "POST", "PUT", "DELETE"]
    paths = ["/api/v1/items/%d", "/static/app.js", "/login", "/api/v1/users/%d/orders/%d",
             "/search?q=union+select", "/../../etc/passwd", "/index.html"]
    out = []
    for i in range(n):
        host = "10.0.%d.%d" % (i % 7, (i * 13) % 250)
        p = paths[i % len(paths)]
        p = p.replace("%d", str(i % 97), 1).replace("%d", str(i % 5))
        st = [200, 200, 304, 404, 500, 201][i % 6]
        size = "-" if st == 304 else str((i * 37) % 5000)
        line = '%s - user%d [%02d/Mar/2024:%02d:%02d:%02d +0000] "%s %s HTTP/1.1" %d %s %dms' % (
            host, i % 3, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, methods[i % 4], p, st, size,
            (i * 31) % 900)
        out.append(line)
    out.append("garbage line that does not match")
    return out

def scan(lines):
    by_status = Counter()
    by_host = defaultdict(int)
    slow = []
    suspicious = 0
    ids = Counter()
    hours = Counter()
    bad = 0
    for line in lines:
        m = LINE.match(line)
        if not m:
            bad += 1
            continue
        g = m.groupdict()
        by_status[g["status"]] += 1
        if g["size"] != "-":
            by_host[g["host"]] += int(g["size"])
        if int(g["ms"]) > 800:
            slow.append((int(g["ms"]), g["path"]))
        if BAD.search(g["path"]):
            suspicious += 1
        for x in IDS.findall(g["path"]):
            ids[x] += 1
        d = DATE.search(g["ts"])
        hours[int(d.group(4))] += 1
    return by_status, by_host, slow, suspicious, ids, hours, bad

lines = make_lines(6000)
st, hosts, slow, sus, ids, hours, bad = scan(lines)
print(sorted(st.items()))
print(sorted(hosts.items(), key=lambda kv: (-kv[1], kv[0]))[:5])
print(len(slow), sorted(slow)[-3:])
print(sus, ids.most_common(4), hours.most_common(3), bad)
print(re.sub(r'(\d+)ms$', lambda m: str(int(m.group(1)) // 100) + 'ds', lines[5]))
print(re.split(r'[\s"\[\]]+', lines[3])[:8])
