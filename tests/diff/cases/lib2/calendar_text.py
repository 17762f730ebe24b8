# calendar: leap years, weekdays, month ranges and layouts, text month and year calendars, HTML month, timegm.
import calendar
print(calendar.isleap(2024), calendar.isleap(1900), calendar.isleap(2000), calendar.leapdays(1900, 2025))
print(calendar.weekday(2024, 2, 29), calendar.weekday(1970, 1, 1), calendar.monthrange(2023, 2), calendar.monthrange(2024, 12))
print(calendar.monthcalendar(2024, 3))
print(calendar.month(2024, 9), end="")
print(calendar.month(2021, 2, w=3, l=1), end="")
print(calendar.TextCalendar(calendar.SUNDAY).formatmonth(2025, 6), end="")
print(calendar.calendar(2024), end="")
print(calendar.HTMLCalendar().formatmonth(2024, 1), end="")
c = calendar.Calendar(firstweekday=6)
print(list(c.iterweekdays()), list(c.itermonthdays2(2024, 2))[:8])
print(c.monthdays2calendar(2024, 2)[0], [str(d) for d in c.itermonthdates(2024, 2)][:3], list(c.itermonthdays3(2024, 1))[:2])
print(calendar.timegm((2024, 1, 1, 0, 0, 0)), calendar.timegm((1969, 12, 31, 23, 59, 59, 0, 0, 0)))
print(calendar.day_name[0], calendar.day_abbr[6], calendar.month_name[12], calendar.month_abbr[1], calendar.weekheader(2))
calendar.setfirstweekday(calendar.SUNDAY)
print(calendar.firstweekday(), calendar.monthcalendar(2024, 3)[0])
calendar.setfirstweekday(0)
for bad in (lambda: calendar.monthrange(2024, 13), lambda: calendar.setfirstweekday(9)):
    try:
        bad()
    except ValueError as e:
        print(type(e).__name__, e)
