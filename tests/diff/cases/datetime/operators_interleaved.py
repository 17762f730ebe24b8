# Operators of several native classes used in turn in one loop: datetime, date and timedelta
# arithmetic and comparison beside deque equality, each answering with its own methods.
from collections import deque
from datetime import date, datetime, timedelta

d = datetime(2024, 2, 28, 23, 0)
day = date(2024, 2, 28)
step = timedelta(hours=5, minutes=7)
q1, q2 = deque([1, 2]), deque([1, 2])
out = []
for i in range(6):
    d = d + step
    day = day + timedelta(days=1)
    span = d - datetime(2024, 2, 28)
    out.append((d.isoformat(), str(day), str(span), span > step, step * 2 == step + step, -step, q1 == q2, d.date() == day))
    q2.append(i)
for row in out:
    print(row)
print(step / 2, step // 3, abs(-step), step < span, day - date(2024, 1, 1), d >= datetime(2024, 3, 1))
