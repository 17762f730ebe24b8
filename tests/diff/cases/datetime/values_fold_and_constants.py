# No fold, no tzinfo base class, constants are new objects at each read, dst() of an aware value.
import datetime

print(datetime.datetime(2024, 1, 1, fold=1).fold)
print(hasattr(datetime, "tzinfo"))
print(datetime.timezone.utc is datetime.timezone.utc, datetime.timezone.utc == datetime.timezone.utc)
print(datetime.UTC is datetime.UTC, datetime.UTC == datetime.UTC, datetime.UTC is datetime.timezone.utc)
print(datetime.date.max is datetime.date.max, datetime.date.max == datetime.date.max)
print(datetime.timedelta.resolution is datetime.timedelta.resolution, datetime.MAXYEAR)
print(datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc).dst())
