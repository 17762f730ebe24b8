# A log parser: a day of service logs (access lines and application lines in two formats) is
# generated, then read line by line with str.split and partition, counted by level, status,
# path and client, bucketed by minute, searched for error bursts and slow requests, and
# summarised in a report with aligned columns.
import re
from collections import Counter, defaultdict
from enum import IntEnum


class Level(IntEnum):
    DEBUG = 10
    INFO = 20
    WARNING = 30
    ERROR = 40
    CRITICAL = 50


PATHS = ["/", "/login", "/api/items", "/api/items/{id}", "/api/orders", "/static/app.js",
         "/static/style.css", "/health", "/api/search", "/admin"]
AGENTS = ["curl/8.1", "Mozilla/5.0", "python-requests/2.31", "Go-http-client/1.1"]
MODULES = ["db", "auth", "cache", "worker", "http"]
MESSAGES = {
    Level.DEBUG: ["cache hit key={k}", "query took {ms}ms"],
    Level.INFO: ["user {u} logged in", "job {k} finished in {ms}ms", "config reloaded"],
    Level.WARNING: ["slow query {ms}ms", "retrying job {k}", "pool at {p}%"],
    Level.ERROR: ["timeout after {ms}ms", "job {k} failed: exit {p}", "bad token for user {u}"],
    Level.CRITICAL: ["disk full on /var", "replica {k} unreachable"],
}


def generate(n, seed):
    lines = []
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        r = seed >> 4
        sec = i * 86400 // n
        stamp = f"2026-11-03T{sec // 3600:02d}:{sec // 60 % 60:02d}:{sec % 60:02d}"
        if r % 3:
            ip = f"10.{r % 4}.{(r >> 3) % 16}.{(r >> 7) % 50}"
            path = PATHS[(r >> 2) % len(PATHS)].replace("{id}", str(r % 500))
            status = 200 if r % 11 else (404 if r % 2 else 500)
            if path == "/admin":
                status = 403
            ms = 2 + (r >> 9) % 300 + (900 if r % 97 == 0 else 0)
            lines.append(f'{ip} - - [{stamp}] "GET {path} HTTP/1.1" {status} {200 + r % 9000} '
                         f'{ms}ms "{AGENTS[(r >> 5) % len(AGENTS)]}"')
        else:
            lvl = [Level.DEBUG, Level.INFO, Level.INFO, Level.INFO, Level.WARNING, Level.ERROR,
                   Level.CRITICAL][(r >> 3) % 7 if r % 13 else 5]
            if lvl == Level.CRITICAL and r % 5:
                lvl = Level.ERROR
            templ = MESSAGES[lvl][(r >> 6) % len(MESSAGES[lvl])]
            msg = templ.format(k=r % 1000, ms=(r >> 8) % 5000, u=f"u{r % 80}", p=(r >> 2) % 100)
            lines.append(f"{stamp} {lvl.name:<8} [{MODULES[r % len(MODULES)]}] {msg}")
    return "\n".join(lines) + "\n"


ACCESS = re.compile(r'^(\S+) - - \[([^\]]+)\] "(\w+) (\S+) [^"]*" (\d{3}) (\d+) (\d+)ms "([^"]*)"$')


class Stats:
    def __init__(self):
        self.levels = Counter()
        self.status = Counter()
        self.paths = defaultdict(list)
        self.clients = Counter()
        self.agents = Counter()
        self.per_minute_errors = Counter()
        self.modules = defaultdict(Counter)
        self.slow = []
        self.bytes = 0
        self.bad = 0
        self.users = set()


def normalise(path):
    parts = path.split("/")
    return "/".join("{id}" if p.isdigit() else p for p in parts)


def parse(text):
    st = Stats()
    for line in text.splitlines():
        if not line:
            continue
        if line[0].isdigit() and line[4] != "-":
            m = ACCESS.match(line)
            if not m:
                st.bad += 1
                continue
            ip, stamp, method, path, status, size, ms, agent = m.groups()
            status = int(status)
            ms = int(ms)
            st.status[status] += 1
            st.paths[normalise(path)].append(ms)
            st.clients[ip.rsplit(".", 1)[0]] += 1
            st.agents[agent.split("/")[0]] += 1
            st.bytes += int(size)
            if ms > 800:
                st.slow.append((ms, stamp, path))
            if status >= 500:
                st.per_minute_errors[stamp[11:16]] += 1
        else:
            stamp, level, rest = line.split(" ", 2)
            lvl = Level[level]
            module, _, msg = rest.lstrip().partition("] ")
            st.levels[lvl] += 1
            st.modules[module[1:]][lvl.name] += 1
            if lvl >= Level.ERROR:
                st.per_minute_errors[stamp[11:16]] += 1
            if "user " in msg:
                st.users.add(msg.split("user ")[1].split()[0])
    return st


def percentile(values, q):
    s = sorted(values)
    return s[min(len(s) - 1, int(q * len(s)))]


def bursts(per_minute, threshold):
    out = []
    run = []
    for minute in sorted(per_minute):
        if per_minute[minute] >= threshold:
            run.append(minute)
        elif run:
            out.append((run[0], run[-1], len(run)))
            run = []
    if run:
        out.append((run[0], run[-1], len(run)))
    return out


text = generate(40000, 5)
st = parse(text)
print(f"lines {text.count(chr(10))}, bad {st.bad}, bytes served {st.bytes:,}, users {len(st.users)}")
for lvl in Level:
    print(f"  {lvl.name:<9}{st.levels[lvl]:>6}  {'#' * (st.levels[lvl] // 200)}")
print("status", sorted(st.status.items()))
print(f"{'path':<20}{'hits':>6}{'p50':>6}{'p95':>6}{'max':>6}")
for path, times in sorted(st.paths.items(), key=lambda kv: (-len(kv[1]), kv[0])):
    print(f"{path:<20}{len(times):>6}{percentile(times, 0.5):>6}{percentile(times, 0.95):>6}{max(times):>6}")
print("top clients", st.clients.most_common(3))
print("agents", sorted(st.agents.items(), key=lambda kv: kv[1], reverse=True))
for module in sorted(st.modules):
    counts = st.modules[module]
    print(f"  {module:<7}" + " ".join(f"{name[:4]}={counts[name]:<4}" for name in sorted(counts)))
st.slow.sort(reverse=True)
print("slowest", st.slow[:3])
b = bursts(st.per_minute_errors, 5)
print("error minutes", len(st.per_minute_errors), "bursts", len(b), b[:4])
worst = max(st.per_minute_errors.items(), key=lambda kv: (kv[1], kv[0]))
print("worst minute {} with {} errors".format(*worst))
print(repr(Level(30)), Level.ERROR > Level.WARNING, Level["INFO"].value, str(Level.DEBUG))
