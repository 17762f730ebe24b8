# Companion of the native time module: the names it answers in VoraRa.
import time as _time

tzname = ("UTC", "UTC")


def monotonic_ns():
    return int(_time.monotonic() * 1000000000)


def perf_counter_ns():
    return int(_time.perf_counter() * 1000000000)


def strptime(string, format="%a %b %d %H:%M:%S %Y"):
    import datetime
    return datetime.datetime.strptime(string, format).timetuple()
