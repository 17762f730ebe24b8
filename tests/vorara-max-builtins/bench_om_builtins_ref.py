"""CPython's side of bench_om_builtins: the same loops, one timing each, printed as
"BM_name nanoseconds"."""
import time


def timed(name, fn):
    start = time.process_time_ns()
    fn()
    print(name, time.process_time_ns() - start)


def loop_alone():
    for i in range(10_000_000):
        t = i


def abs_loop():
    for i in range(10_000_000):
        t = abs(i)


def int_loop():
    s = "12345"
    for i in range(10_000_000):
        t = int(s)


def divmod_loop():
    for i in range(10_000_000):
        t = divmod(i, 7)


def percent_loop():
    s = "12345"
    x = 1234.5678
    for i in range(1_000_000):
        t = '%d:%s:%.3f' % (i, s, x)


timed("BM_loop_alone", loop_alone)
timed("BM_abs", abs_loop)
timed("BM_int_text", int_loop)
timed("BM_divmod", divmod_loop)
timed("BM_percent", percent_loop)
