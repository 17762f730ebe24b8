# isoformat and fromisoformat, both ways, for dates, datetimes and times with and without
# fixed-offset zones and fractions, and the timespec forms.
from datetime import date, datetime, time, timedelta, timezone

zones = [None, timezone.utc, timezone(timedelta(hours=5, minutes=30)), timezone(-timedelta(hours=3, minutes=30)),
         timezone(timedelta(hours=-8)), timezone(timedelta(hours=14))]
for y, mo, d in ((1, 1, 1), (5, 3, 1), (1999, 12, 31), (2000, 2, 29), (2024, 6, 5), (9999, 12, 31)):
    dd = date(y, mo, d)
    s = dd.isoformat()
    print(s, date.fromisoformat(s) == dd, date.fromisoformat(s.replace("-", "")) == dd)
    for h, mi, sec, us in ((0, 0, 0, 0), (13, 0, 7, 0), (23, 59, 59, 999999), (9, 30, 0, 500), (1, 2, 3, 450000)):
        for z in zones:
            t = datetime(y, mo, d, h, mi, sec, us, tzinfo=z)
            s = t.isoformat()
            back = datetime.fromisoformat(s)
            print(" ", s, back == t, back.utcoffset() == t.utcoffset(), str(t), t.isoformat(" "))
            tt = time(h, mi, sec, us, tzinfo=z)
            ts = tt.isoformat()
            print("  ", ts, time.fromisoformat(ts) == tt, repr(tt))
        for spec in ("auto", "hours", "minutes", "seconds", "milliseconds", "microseconds"):
            print("   ", spec, datetime(y, mo, d, h, mi, sec, us).isoformat(timespec=spec),
                  time(h, mi, sec, us).isoformat(timespec=spec))
for text in ("2024-03-05T12:30:45.1234567+05:30", "2024-03-05 12:30", "2024-03-05T12", "2024-03-05T12:30:45,5",
             "2024-03-05T12:30:45.5-08:00", "2024-03-05T00:00:00+00:00", "20240305T12:30:45"):
    print(text, repr(datetime.fromisoformat(text)))
for bad in ("2024-0305", "2024-03-05T00:00:00+", "x", ""):
    try:
        datetime.fromisoformat(bad)
    except ValueError as e:
        print(e)
