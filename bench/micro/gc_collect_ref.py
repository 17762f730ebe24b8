# CPython's side of bench_gc_collect: gc.collect() over 10**6 live lists; prints ns per run.
import gc
import time

keep = [[] for _ in range(10**6)]
gc.collect()
runs = 10
start = time.perf_counter_ns()
for _ in range(runs):
    gc.collect()
print((time.perf_counter_ns() - start) / runs)
