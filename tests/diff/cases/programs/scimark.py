# Numeric kernels: successive over-relaxation, LU factorisation, FFT, Monte Carlo and a sparse matrix-vector product.
import math, random

def sor(n, cycles, omega):
    g = [[random.random() for _ in range(n)] for _ in range(n)]
    om4 = omega * 0.25
    om1 = 1.0 - omega
    for _ in range(cycles):
        for i in range(1, n - 1):
            gi = g[i]; gm = g[i - 1]; gp = g[i + 1]
            for j in range(1, n - 1):
                gi[j] = om4 * (gm[j] + gp[j] + gi[j - 1] + gi[j + 1]) + om1 * gi[j]
    return sum(map(sum, g))

def lu(n):
    a = [[random.random() for _ in range(n)] for _ in range(n)]
    piv = list(range(n))
    for j in range(n):
        jp = max(range(j, n), key=lambda i: abs(a[i][j]))
        piv[j] = jp
        if jp != j:
            a[j], a[jp] = a[jp], a[j]
        if j < n - 1:
            recp = 1.0 / a[j][j]
            for k in range(j + 1, n):
                a[k][j] *= recp
        if j < n - 1:
            aj = a[j]
            for ii in range(j + 1, n):
                ai = a[ii]
                aij = ai[j]
                for jj in range(j + 1, n):
                    ai[jj] -= aij * aj[jj]
    return sum(a[i][i] for i in range(n)), piv[:5]

def fft(data, inverse=False):
    n = len(data) // 2
    j = 0
    for i in range(n - 1):
        ii, jj = 2 * i, 2 * j
        if i < j:
            data[ii], data[jj] = data[jj], data[ii]
            data[ii + 1], data[jj + 1] = data[jj + 1], data[ii + 1]
        k = n >> 1
        while k <= j:
            j -= k
            k >>= 1
        j += k
    dual = 1
    sign = 1.0 if inverse else -1.0
    while dual < n:
        theta = sign * math.pi / dual
        s = math.sin(theta); t = math.sin(theta / 2.0)
        s2 = 2.0 * t * t
        wr, wi = 1.0, 0.0
        for a in range(dual):
            for b in range(0, n, 2 * dual):
                i = 2 * (b + a); jx = 2 * (b + a + dual)
                zr = wr * data[jx] - wi * data[jx + 1]
                zi = wr * data[jx + 1] + wi * data[jx]
                data[jx] = data[i] - zr; data[jx + 1] = data[i + 1] - zi
                data[i] += zr; data[i + 1] += zi
            tmp = wr - s * wi - s2 * wr
            wi = wi + s * wr - s2 * wi
            wr = tmp
        dual *= 2
    return data

def monte_carlo(n):
    rnd = random.Random(7)
    under = 0
    for _ in range(n):
        x = rnd.random(); y = rnd.random()
        if x * x + y * y <= 1.0:
            under += 1
    return under / n * 4.0

class Sparse:
    def __init__(self, n, nz):
        self.n = n
        self.rows = []
        for r in range(n):
            cols = sorted({(r * 7 + k * k * 13 + k) % n for k in range(nz)})
            self.rows.append([(c, random.random()) for c in cols])
    def matvec(self, x):
        return [sum(v * x[c] for c, v in row) for row in self.rows]

random.seed(3)
print("sor %.6f" % sor(60, 12, 1.25))
d, p = lu(70)
print("lu %.6f %s" % (d, p))
data = [random.random() for _ in range(2 * 512)]
orig = list(data)
fft(data); fft(data, True)
err = max(abs(a / 512 - b) for a, b in zip(data, orig))
print("fft err small", err < 1e-9)
print("mc %.5f" % monte_carlo(200000))
m = Sparse(300, 12)
x = [1.0] * 300
for _ in range(30):
    x = m.matvec(x)
    s = sum(x)
    x = [v / s for v in x]
print("sparse %.8f" % sum(v * v for v in x))
