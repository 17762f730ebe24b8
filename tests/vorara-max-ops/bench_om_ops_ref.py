# CPython's side of bench_om_ops: the same operator sequences as the C++ loops; prints one
# line "name ns" per case.
import time


def run(name, fn):
    start = time.perf_counter_ns()
    fn()
    print(name, time.perf_counter_ns() - start)


def int_loop():
    s = 0
    i = 0
    n = 10**7
    while i < n:
        s += i * i
        i += 1


def float_loop():
    s = 0.0
    i = 0.0
    n = 1e7
    while i < n:
        s += i * i
        i += 1.0


def power():
    return 3**100000


def floor_div():
    x = 10**50000
    return x // 7


run("int_loop", int_loop)
run("float_loop", float_loop)
run("pow", power)
run("floor_div", floor_div)
