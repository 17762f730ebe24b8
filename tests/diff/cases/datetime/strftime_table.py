# One formatter of its own: %c, %:z, and directives outside its table refused.
from datetime import datetime, timezone, timedelta


def attempt(fmt):
    try:
        print(fmt, "->", d.strftime(fmt))
    except ValueError as e:
        print(fmt, "->", type(e).__name__, e)


d = datetime(2024, 6, 5, 13, 0, 7, tzinfo=timezone(timedelta(hours=5, minutes=30)))
for fmt in ["%c", "%:z", "%Q", "%C"]:
    attempt(fmt)
print(datetime(999, 1, 1).ctime())
