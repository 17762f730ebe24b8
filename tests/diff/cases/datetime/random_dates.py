# Random dates and datetimes (a fixed linear congruential sequence): ordinals, weekdays, ISO
# weeks, day arithmetic and the text forms of each.
from datetime import date, datetime, timedelta

state = 20240605


def draw(n):
    global state
    state = (state * 1103515245 + 12345) % 2147483648
    return state % n


for _ in range(300):
    d = date.fromordinal(1 + draw(3652059))
    n = d.toordinal()
    assert date.fromordinal(n) == d
    # ctime shows years below 1000 unpadded here, padded under CPython.
    print(d, repr(d), n, d.weekday(), d.isoweekday(), tuple(d.isocalendar()), d.ctime() if d.year >= 1000 else "")
    step = timedelta(days=draw(20000) - 10000)
    if date.min + timedelta(days=10000) < d < date.max - timedelta(days=10000):
        print("  +", d + step, d - step, (d + step) - d == step)
    t = datetime(d.year, d.month, d.day, draw(24), draw(60), draw(60), draw(1000000) if draw(2) else 0)
    print(" ", t, repr(t), t.isoformat(), t.timetuple()[:], t.strftime("%a %d %b %Y %H:%M:%S.%f %j %U %W %w"))
    print("  ", t.date(), t.time(), t.replace(year=2000, day=min(t.day, 28)))
