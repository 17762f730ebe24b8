# Native methods and module functions called from call sites, by position and by keyword, with
# the binding errors in their order; one site meeting receivers of several native classes.
import struct
from collections import deque
from datetime import datetime, date, time, timedelta

q = deque(maxlen=4)
for i in range(6):
    q.append(i)
print(q, q.popleft(), q.pop(), q.count(3), q.index(3))
for call in (lambda: q.append(), lambda: q.append(1, 2), lambda: q.rotate(1, 2),
             lambda: q.append(x=1), lambda: q.index(), lambda: q.extend()):
    try:
        call()
        print("ok", q)
    except TypeError:
        print("TypeError")
q.rotate()
q.rotate(-2)
print(q)

d = datetime(2024, 2, 29, 23, 59, 58, 999999)
values = [d, d.date(), d.time(), date(5, 1, 9), time(0, 0), datetime(1, 1, 1),
          datetime(9999, 12, 31, 23, 59, 59, 1)]
for v in values:
    print(v.isoformat())
for spec in ("auto", "hours", "minutes", "seconds", "milliseconds", "microseconds"):
    print(spec, d.isoformat(timespec=spec), d.isoformat(" ", spec), d.time().isoformat(timespec=spec))
print(d.isoformat(sep="x"), datetime(2024, 1, 1, 0, 0, 0, 5000).isoformat("T", "milliseconds"))
for call in (lambda: d.isoformat(" ", "auto", 1), lambda: d.isoformat(timespec="days"),
             lambda: d.isoformat(bad=1), lambda: d.weekday(1), lambda: d.time().isoformat(timespec="x")):
    try:
        print("ok", call())
    except TypeError:
        print("TypeError")
    except ValueError as e:
        print("ValueError", e)

site = []
for r in [d, d.date(), d.time(), q, d]:
    try:
        site.append(r.isoformat())
    except AttributeError:
        site.append("no isoformat")
print(site)
for a, b in [(d, timedelta(hours=1)), (timedelta(1), d), (d, d), (timedelta(3), timedelta(1))]:
    print(a + b if not isinstance(b, datetime) or not isinstance(a, datetime) else a - b)
try:
    print(d + d)
except TypeError as e:
    print("TypeError", e)
print(timedelta(minutes=7) * 3, 3 * timedelta(minutes=7), timedelta(1) / 4, -timedelta(1))

rec = struct.pack("<HhI", 1, -2, 3)
print(rec, struct.unpack("<HhI", rec), struct.calcsize("<HhI"))
buf = bytearray(16)
struct.pack_into("<HhI", buf, 4, 7, -8, 9)
print(buf, struct.unpack_from("<HhI", buf, 4))
for call in (lambda: struct.pack(), lambda: struct.pack("<H"), lambda: struct.pack("<H", 1, 2),
             lambda: struct.unpack("<H"), lambda: struct.pack_into("<H", buf, 99, 1),
             lambda: struct.calcsize(fmt="<H"), lambda: struct.unpack_from("<H", buf, offset=2)):
    try:
        print("ok", call())
    except TypeError:
        print("TypeError")
    except struct.error as e:
        print("struct.error", e)
