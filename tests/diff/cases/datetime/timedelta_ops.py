# timedelta operators over a fixed set of durations: normal form, str and repr, arithmetic with
# ints, floats and other durations, comparisons and dict keys.
from datetime import timedelta

values = [
    timedelta(0), timedelta(microseconds=1), timedelta(microseconds=-1), timedelta(seconds=59.5),
    timedelta(hours=-1), timedelta(days=1, hours=2, minutes=3, seconds=4), timedelta(weeks=3),
    timedelta(days=-1, microseconds=-1), timedelta(milliseconds=1500), timedelta(minutes=-90),
    timedelta(days=3, microseconds=500), timedelta(hours=7), timedelta(seconds=1.25),
    timedelta(days=99999), timedelta(days=-99999), timedelta(microseconds=3),
]
for a in (timedelta.max, timedelta.min, timedelta(days=999999999), -timedelta(days=999999999)):
    print(repr(a), str(a), a.days, a.seconds, a.microseconds, repr(-a) if a.days > -999999999 else "-")
for a in values:
    print(repr(a), str(a), a.days, a.seconds, a.microseconds, a.total_seconds(), bool(a))
    print("  ", repr(-a) if a.days > -999999999 else "-", repr(abs(a)), repr(+a))
    for k in (2, -3, 0.5, 2.5, 1 / 3):
        try:
            print("  *", k, repr(a * k), repr(k * a))
        except OverflowError as e:
            print("  *", k, "OverflowError")
    for k in (2, -3, 7, 2.0, 0.25):
        try:
            print("  /", k, repr(a / k))
        except OverflowError:
            print("  /", k, "OverflowError")
    print("  //", repr(a // 3), repr(a // -7))
    for b in values[1:8]:
        # Within 2**53 microseconds both quotients are the double of the exact one.
        exact = abs(a // timedelta(microseconds=1)) < 2**53
        print("  ", a < b, a <= b, a == b, a != b, a > b, a >= b, a // b, repr(a % b), a / b if exact else "-")
        try:
            print("  +-", repr(a + b), repr(a - b))
        except OverflowError as e:
            print("  +-", "OverflowError", e)
keys = {timedelta(hours=24): "day", timedelta(minutes=1): "minute"}
print(keys[timedelta(days=1)], keys[timedelta(seconds=60)])
for bad in ("x", None, [1]):
    try:
        timedelta(hours=1) + bad
    except TypeError as e:
        print(e)
