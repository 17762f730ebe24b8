# gmtime's zone, tzname, daylight, altzone and the zone of a struct_time made from a tuple.
import time

print(time.gmtime(0).tm_zone, time.tzname, time.daylight, time.timezone - time.altzone)
s = time.struct_time([2024, 1, 1, 0, 0, 0, 0, 1, 0])
print(repr(s.tm_zone), s.tm_gmtoff)
