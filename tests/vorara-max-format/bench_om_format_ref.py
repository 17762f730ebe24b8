# CPython's side of bench_om_format: the same operations as the C++ loops; prints one line
# "name ns" per case (each loop's own overhead included, as a script would run it).
import time


def run(name, fn):
    start = time.perf_counter_ns()
    fn()
    print(name, time.perf_counter_ns() - start)


def percent():
    s = "abc"
    x = 1234.5678
    for i in range(10**6):
        r = "%d:%s:%.3f" % (i, s, x)


def int_text():
    s = "12345"
    for _ in range(10**7):
        int(s)


def float_format():
    x = 1234.5678
    for _ in range(10**6):
        format(x, ".3f")


run("percent", percent)
run("int_text", int_text)
run("float_format", float_format)
