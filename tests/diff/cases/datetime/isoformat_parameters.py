# isoformat(sep='T', timespec='auto') for all three kinds: a time takes a sep too, first by
# position, and never reads it; a sep or timespec that is passed must be a str, None included.
from datetime import datetime

d = datetime(2024, 2, 29, 23, 59, 58, 999999)
t = d.time()
for call in (lambda: [t.isoformat(" ", spec) for spec in ("hours", "minutes", "seconds", "milliseconds")],
             lambda: t.isoformat("hours"), lambda: t.isoformat(sep=5), lambda: t.isoformat(timespec="minutes"),
             lambda: d.date().isoformat(None), lambda: d.isoformat(sep=None), lambda: d.isoformat(None),
             lambda: d.isoformat(timespec=None), lambda: t.isoformat(timespec=None),
             lambda: t.isoformat(" ", "auto", 1)):
    try:
        print("ok", call())
    except TypeError:
        print("TypeError")
