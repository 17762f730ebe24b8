# Local conversions of fixed timestamps, shown as fields and offsets (never zone names), and
# mktime back; run under the zone the environment gives. No stamp falls in a repeated hour:
# those carry fold=1 under CPython.
import time
from datetime import datetime, timedelta, timezone

stamps = [0, 86400, 951782400, 1000000000, 1700000000, 1710054000, 1710057600, 1720000000,
          1730617200, 2000000000, -86400, -1000000000]
for s in stamps:
    t = time.localtime(s)
    print(s, tuple(t), t.tm_gmtoff, time.mktime(t), time.strftime("%Y-%m-%d %H:%M:%S %z", t), time.ctime(s))
    d = datetime.fromtimestamp(s)
    print("  ", repr(d), d.timestamp(), d.astimezone().utcoffset(), d.astimezone(timezone.utc))
    print("  ", repr(datetime.fromtimestamp(s, timezone(timedelta(hours=8)))), repr(datetime.utcfromtimestamp(s)))
for fields in ((2024, 3, 10, 2, 30, 0, 0, 1, -1), (2024, 11, 3, 1, 30, 0, 0, 1, -1), (2024, 1, 1, 0, 0, 0, 0, 1, -1),
               (2024, 14, 1, 0, 0, 0, 0, 1, -1), (2024, 1, 32, 25, 61, 0, 0, 1, -1)):
    print(fields, time.mktime(fields))
print(-time.timezone == time.localtime().tm_gmtoff)
