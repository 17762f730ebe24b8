# datetime.strptime over the directives that the formatter and the parser share, with the
# 12-hour clock, day of the year, two-digit years, names in any case and UTC offsets.
from datetime import datetime

cases = [
    ("2024-06-05 13:00:07", "%Y-%m-%d %H:%M:%S"),
    ("05/06/24 01:02:03 PM", "%d/%m/%y %I:%M:%S %p"),
    ("12 am", "%I %p"), ("12 PM", "%I %p"), ("1 pm", "%I %p"),
    ("2023 366", "%Y %j"), ("2024 60", "%Y %j"), ("2024 1", "%Y %j"),
    ("68", "%y"), ("69", "%y"), ("00", "%y"), ("99", "%y"),
    ("5", "%f"), ("123456", "%f"), ("0001", "%f"),
    ("mArCh 3 2020", "%B %d %Y"), ("mar 3 2020", "%b %d %Y"), ("Sep", "%b"), ("September", "%B"),
    ("Wednesday Jun 05 2024", "%A %b %d %Y"), ("wed jun 5 2024", "%a %b %d %Y"),
    ("1  2", "%d %m"), ("  7", " %d"), ("2024%05", "%Y%%%m"),
    ("2024-06-05T13:00:07+0530", "%Y-%m-%dT%H:%M:%S%z"), ("2024-06-05T13:00:07-08:00", "%Y-%m-%dT%H:%M:%S%z"),
    ("2024-06-05 13:00:07Z", "%Y-%m-%d %H:%M:%S%z"), ("2024-06-05 UTC", "%Y-%m-%d %Z"),
    ("Wed Jun  5 13:00:07 2024", "%a %b %d %H:%M:%S %Y"),
    ("20240605130007", "%Y%m%d%H%M%S"),
    ("", ""),
]
for text, fmt in cases:
    d = datetime.strptime(text, fmt)
    print(repr(text), repr(fmt), repr(d), d.utcoffset())
bad = [
    ("13 PM", "%I %p"), ("0 AM", "%I %p"), ("x", ""), ("12", "%d %m"), ("2024", "%Q"), ("24:00", "%H:%M"), ("2024-13-01", "%Y-%m-%d"), ("2024 x", "%Y"),
    ("Smarch", "%b"), ("2024", "%Y-%m"),
]
for text, fmt in bad:
    try:
        datetime.strptime(text, fmt)
    except ValueError as e:
        print(e)
