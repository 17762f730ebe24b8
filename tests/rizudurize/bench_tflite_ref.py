# The pointwise convolution of bench_tflite (56 x 56 pixels, 64 -> 128 channels, bias, ReLU) as
# numpy's matrix product; prints "BM_pointwise nanoseconds".
import time

import numpy as np

x = np.sin(0.01 * np.arange(56 * 56 * 64, dtype=np.float32)).reshape(56 * 56, 64)
w = np.sin(0.7 * np.arange(128 * 64, dtype=np.float32)).reshape(128, 64).T.copy()
b = np.zeros(128, dtype=np.float32)
best = float("inf")
for _ in range(7):
    n, t0 = 0, time.perf_counter()
    while time.perf_counter() - t0 < 0.2:
        np.maximum(x @ w + b, 0)
        n += 1
    best = min(best, (time.perf_counter() - t0) / n)
print("BM_pointwise", best * 1e9)
