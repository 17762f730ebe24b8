# time.strftime over the directive table for a spread of fixed tuples (week numbers, 12-hour
# clock, padded fields), asctime, and struct_time items and slices.
import time

tuples = [
    (2024, 6, 5, 13, 0, 7, 2, 157, 0), (2024, 1, 1, 0, 0, 0, 0, 1, 0), (2023, 12, 31, 23, 59, 59, 6, 365, 0),
    (2000, 2, 29, 12, 30, 5, 1, 60, 0), (1999, 1, 3, 1, 2, 3, 6, 3, 0), (2021, 1, 3, 11, 11, 11, 6, 3, 0),
    (1970, 1, 1, 0, 0, 0, 3, 1, 0), (2038, 1, 19, 3, 14, 8, 1, 19, 0), (1900, 12, 31, 18, 0, 0, 0, 365, 0),
]
fmt = "%a %A %b %B %h %d %e %H %I %j %m %M %p %S %U %w %W %y %Y %D %F %R %T %x %X %% %u"
for t in tuples:
    print(time.strftime(fmt, t))
    print(time.asctime(t), time.strftime("%Y-%m-%d %H:%M:%S", t))
    s = time.struct_time(t)
    print(s, s[0], s[-1], s[2:5], tuple(s) == t, s.tm_yday, s.tm_wday)
g = time.gmtime(1717592407)
print(g, tuple(g), time.strftime("%c", g) == time.strftime("%c", tuple(g)))
for seconds in (0, 1.9, -0.5, -1, 86399, 951782400, 2147483648, 4102444800):
    print(seconds, tuple(time.gmtime(seconds)), time.asctime(time.gmtime(seconds)))
for bad in ((2024, 1, 1, 0, 0, 0, 0, 1), (1, 2, 3), "abc", 5):
    try:
        time.mktime(bad)
    except TypeError:
        print("TypeError")
