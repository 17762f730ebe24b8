# isocalendar() is a plain tuple.
from datetime import date

print(repr(date(2024, 6, 5).isocalendar()))
