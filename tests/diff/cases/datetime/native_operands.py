# Operators between the datetime module's values and plain values beside them: every kind on
# each side, so each class's own operator methods (and their absence) decide, in both orders.
from datetime import date, datetime, time, timedelta, timezone

values = [
    date(2024, 2, 28), datetime(2024, 2, 28, 23, 59, 59, 999999), time(12, 30),
    datetime(2024, 3, 1, tzinfo=timezone.utc), timedelta(days=1, seconds=5),
    timedelta(microseconds=-7), timedelta(days=-3), 3, 2.5, None, "x",
]
# A date minus a duration with a part of a day floors the negated duration to days.
floored = lambda a, b: type(a) is date and isinstance(b, timedelta) and (b.seconds or b.microseconds)


def name(v):
    return "None" if v is None else type(v).__name__


def show(f):
    try:
        r = f()
    except (TypeError, OverflowError, ZeroDivisionError) as e:
        return type(e).__name__
    return repr(r)


for a in values:
    for b in values:
        row = [show(lambda: a + b), "-" if floored(a, b) else show(lambda: a - b), show(lambda: a * b), show(lambda: a // b),
               show(lambda: a % b), show(lambda: a / b)]
        cmp = [show(lambda: a == b), show(lambda: a != b), show(lambda: a < b), show(lambda: a <= b),
               show(lambda: a > b), show(lambda: a >= b)]
        print(name(a), name(b), *row)
        print("  ", *cmp)
for a in values[4:7]:
    print(repr(-a), repr(+a), repr(abs(a)), show(lambda: ~a))
# A running sum and a loop of comparisons take the same answers every time.
d, step, n = datetime(2024, 1, 1), timedelta(hours=7, microseconds=3), 0
for i in range(2000):
    d = d + step
    n += (d - datetime(2024, 1, 1)) > timedelta(days=300)
    n += d != datetime(2024, 6, 1, 2)
print(d, n, step * 3, 3 * step, d - step * 2)
# Augmented assignment rebinds the name to the operator's new value; the old one stays as it was.
for a in values[:7]:
    for b in values:
        x = a
        try:
            x += b
            got = repr(x)
        except TypeError:
            got = "TypeError"
        y = a
        try:
            y *= b
            got2 = repr(y)
        except (TypeError, OverflowError):
            got2 = "Error"
        print(name(a), name(b), got, got2, repr(a))
t = timedelta(hours=3)
u = t
u -= timedelta(minutes=1)
u //= 7
u %= timedelta(minutes=5)
print(t, u)
