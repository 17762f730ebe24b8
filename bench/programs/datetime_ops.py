# datetime arithmetic: 10^6 rounds of datetime + timedelta, datetime - datetime, timedelta * 3,
# isoformat() and weekday(), then 10^5 strftime calls and time.localtime readings.
import time
from datetime import datetime, timedelta


def main():
    start = datetime(2024, 1, 1, 8, 30)
    step = timedelta(minutes=7, seconds=3, microseconds=11)
    d = start
    secs = 0
    chars = 0
    days = 0
    for i in range(1000000):
        d = d + step
        secs += (d - start).seconds
        span3 = step * 3
        chars += len(d.isoformat())
        days += d.weekday()
    n = 0
    fields = 0
    for i in range(100000):
        n += len(d.strftime("%Y-%m-%d %H:%M:%S"))
        fields += time.localtime(1700000000 + i).tm_hour
    print(d, secs, span3, chars, days, n, fields)


main()
