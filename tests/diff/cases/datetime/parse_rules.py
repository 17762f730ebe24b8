# Any one character separates date and time; offsets are not range-checked; strptime's own texts.
from datetime import datetime, time


def attempt(label, f):
    try:
        print(label, "->", repr(f()))
    except Exception as e:
        print(label, "->", type(e).__name__, e)


attempt("X separator", lambda: datetime.fromisoformat("2024-03-05X12"))
attempt("+25:00", lambda: datetime.fromisoformat("2024-03-05T12:00+25:00"))
attempt("basic time", lambda: time.fromisoformat("1230"))
attempt("second 60", lambda: datetime.strptime("23:59:60", "%H:%M:%S"))
attempt("day 30 of February", lambda: datetime.strptime("2024-02-30", "%Y-%m-%d"))
attempt("final %", lambda: datetime.strptime("2024", "%Y %"))
