# Numeric kernels over Python lists, of the kinds scientific benchmarks time: successive
# over-relaxation on a grid, a Monte Carlo estimate of pi, a sparse matrix-vector product in
# compressed rows, LU factorisation with partial pivoting, and a radix-2 FFT and its inverse.
import math
import random


def sor(n, cycles, omega):
    g = [[(i * j) % 7 / 7.0 for j in range(n)] for i in range(n)]
    f = omega * 0.25
    g1 = 1.0 - omega
    for _ in range(cycles):
        for i in range(1, n - 1):
            above = g[i - 1]
            row = g[i]
            below = g[i + 1]
            for j in range(1, n - 1):
                row[j] = f * (above[j] + below[j] + row[j - 1] + row[j + 1]) + g1 * row[j]
    return sum(sum(r) for r in g)


def monte_carlo(n):
    rng = random.Random(113)
    inside = 0
    for _ in range(n):
        x = rng.random()
        y = rng.random()
        if x * x + y * y <= 1.0:
            inside += 1
    return inside / n * 4.0


def sparse(n, nz, cycles):
    rng = random.Random(7)
    val = [rng.random() for _ in range(nz)]
    col = [0] * nz
    row = [0] * (n + 1)
    per = nz // n
    for r in range(n):
        row[r + 1] = row[r] + per
        step = max(1, n // per)
        for k in range(per):
            col[row[r] + k] = (k * step + r) % n
    x = [rng.random() for _ in range(n)]
    y = [0.0] * n
    for _ in range(cycles):
        for r in range(n):
            s = 0.0
            for k in range(row[r], row[r + 1]):
                s += x[col[k]] * val[k]
            y[r] = s
    return sum(y)


def lu(n, cycles):
    rng = random.Random(3)
    base = [[rng.random() for _ in range(n)] for _ in range(n)]
    det = 0.0
    for _ in range(cycles):
        a = [r[:] for r in base]
        pivots = list(range(n))
        sign = 1.0
        for j in range(n):
            p = j
            big = abs(a[j][j])
            for i in range(j + 1, n):
                v = abs(a[i][j])
                if v > big:
                    big = v
                    p = i
            if p != j:
                a[p], a[j] = a[j], a[p]
                pivots[p], pivots[j] = pivots[j], pivots[p]
                sign = -sign
            aj = a[j]
            inv = 1.0 / aj[j]
            for i in range(j + 1, n):
                ai = a[i]
                m = ai[j] * inv
                ai[j] = m
                if m != 0.0:
                    for k in range(j + 1, n):
                        ai[k] -= m * aj[k]
        d = sign
        for j in range(n):
            d *= a[j][j]
        det = d
    return det, pivots[:5]


def fft(re, im, invert):
    n = len(re)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            re[i], re[j] = re[j], re[i]
            im[i], im[j] = im[j], im[i]
    length = 2
    while length <= n:
        ang = 2 * math.pi / length * (-1 if invert else 1)
        wr, wi = math.cos(ang), math.sin(ang)
        half = length // 2
        for start in range(0, n, length):
            cr, ci = 1.0, 0.0
            for k in range(start, start + half):
                ur, ui = re[k], im[k]
                xr = re[k + half] * cr - im[k + half] * ci
                xi = re[k + half] * ci + im[k + half] * cr
                re[k], im[k] = ur + xr, ui + xi
                re[k + half], im[k + half] = ur - xr, ui - xi
                cr, ci = cr * wr - ci * wi, cr * wi + ci * wr
        length <<= 1
    if invert:
        for i in range(n):
            re[i] /= n
            im[i] /= n


def fft_round(n, cycles):
    rng = random.Random(5)
    re0 = [rng.random() for _ in range(n)]
    err = 0.0
    for _ in range(cycles):
        re = re0[:]
        im = [0.0] * n
        fft(re, im, False)
        fft(re, im, True)
        err = max(abs(a - b) for a, b in zip(re, re0))
    return err < 1e-9


def main():
    print("%.6f" % sor(60, 12, 1.25))
    print("%.6f" % monte_carlo(200000))
    print("%.6f" % sparse(1000, 5000, 20))
    det, piv = lu(60, 4)
    print("%.6e" % det, piv)
    print(fft_round(4096, 4))


main()
