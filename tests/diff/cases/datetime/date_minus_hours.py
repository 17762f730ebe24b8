# Adding a duration to a date floors it to whole days first.
from datetime import date, timedelta

print(date(2024, 6, 5) - timedelta(hours=1))
print(date(2024, 6, 5) + timedelta(hours=-1))
print(date(2024, 6, 5) + timedelta(hours=23))
