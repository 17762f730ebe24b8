# numpy (OpenBLAS) on the products of bench_ai_kernels: a @ b and a @ b.T of 512 × 512 f32
# matrices, best of 20, printed as "name nanoseconds". The thread count is OpenBLAS's, set by
# the caller through OPENBLAS_NUM_THREADS before the interpreter starts.
import sys
import time

import numpy as np

n = 512
rng = np.random.default_rng(1)
a = rng.uniform(-1, 1, (n, n)).astype(np.float32)
b = rng.uniform(-1, 1, (n, n)).astype(np.float32)
suffix = sys.argv[1] if len(sys.argv) > 1 else ""


def best(fn):
    fn()
    times = []
    for _ in range(20):
        start = time.perf_counter_ns()
        fn()
        times.append(time.perf_counter_ns() - start)
    return min(times)


print("matmul_2d%s %d" % (suffix, best(lambda: a @ b)))
print("matmul_2d_nt%s %d" % (suffix, best(lambda: a @ b.T)))
