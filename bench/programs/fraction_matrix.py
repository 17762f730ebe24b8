# Exact linear algebra over fractions.Fraction: a small Matrix class with multiplication,
# Gauss-Jordan elimination for the determinant, the inverse and the rank, and the solution of
# linear systems. Hilbert matrices (badly conditioned, so exactness matters) and seeded integer
# matrices are inverted and checked against the identity; results print as exact fractions.
from fractions import Fraction


def same(xs, ys):
    return len(xs) == len(ys) and all(x == y for x, y in zip(xs, ys))


class Matrix:
    __slots__ = ("rows", "n", "m")

    def __init__(self, rows):
        self.rows = [[Fraction(x) for x in row] for row in rows]
        self.n = len(self.rows)
        self.m = len(self.rows[0]) if self.rows else 0

    @classmethod
    def identity(cls, n):
        return cls([[1 if i == j else 0 for j in range(n)] for i in range(n)])

    @classmethod
    def hilbert(cls, n):
        return cls([[Fraction(1, i + j + 1) for j in range(n)] for i in range(n)])

    def __eq__(self, other):
        # Cell by cell: the cells are Fractions, compared by value.
        return (isinstance(other, Matrix) and self.n == other.n and self.m == other.m
                and all(same(r, s) for r, s in zip(self.rows, other.rows)))

    def __mul__(self, other):
        if isinstance(other, Matrix):
            if self.m != other.n:
                raise ValueError(f"shapes {self.n}x{self.m} and {other.n}x{other.m}")
            cols = list(zip(*other.rows))
            return Matrix([[sum((a * b for a, b in zip(row, col)), Fraction(0)) for col in cols]
                           for row in self.rows])
        return Matrix([[a * other for a in row] for row in self.rows])

    def __add__(self, other):
        return Matrix([[a + b for a, b in zip(r, s)] for r, s in zip(self.rows, other.rows)])

    def __sub__(self, other):
        return Matrix([[a - b for a, b in zip(r, s)] for r, s in zip(self.rows, other.rows)])

    def transpose(self):
        return Matrix([list(col) for col in zip(*self.rows)])

    def trace(self):
        return sum((self.rows[i][i] for i in range(self.n)), Fraction(0))

    def augmented(self, other):
        return Matrix([r + s for r, s in zip(self.rows, other.rows)])

    def eliminate(self):
        """Reduced row echelon form; returns (matrix, pivot columns, determinant factor)."""
        a = [row[:] for row in self.rows]
        pivots = []
        det = Fraction(1)
        r = 0
        for c in range(self.m):
            p = next((i for i in range(r, self.n) if a[i][c] != 0), None)
            if p is None:
                det = Fraction(0)
                continue
            if p != r:
                a[p], a[r] = a[r], a[p]
                det = -det
            pivot = a[r][c]
            det *= pivot
            a[r] = [x / pivot for x in a[r]]
            for i in range(self.n):
                if i != r and a[i][c] != 0:
                    f = a[i][c]
                    a[i] = [x - f * y for x, y in zip(a[i], a[r])]
            pivots.append(c)
            r += 1
            if r == self.n:
                break
        out = Matrix.__new__(Matrix)
        out.rows, out.n, out.m = a, self.n, self.m
        return out, pivots, det

    def det(self):
        if self.n != self.m:
            raise ValueError("not square")
        _, pivots, d = self.eliminate()
        return d if len(pivots) == self.n else Fraction(0)

    def rank(self):
        return len(self.eliminate()[1])

    def inverse(self):
        reduced, pivots, _ = self.augmented(Matrix.identity(self.n)).eliminate()
        if pivots[:self.n] != list(range(self.n)):
            raise ZeroDivisionError("singular matrix")
        return Matrix([row[self.n:] for row in reduced.rows])

    def solve(self, b):
        reduced, pivots, _ = self.augmented(Matrix([[x] for x in b])).eliminate()
        if self.m in pivots:
            return None
        x = [Fraction(0)] * self.m
        for r, c in enumerate(pivots):
            x[c] = reduced.rows[r][-1]
        return x

    def __str__(self):
        cells = [[str(x) for x in row] for row in self.rows]
        width = max(len(c) for row in cells for c in row)
        return "\n".join("[" + " ".join(f"{c:>{width}}" for c in row) + "]" for row in cells)


def seeded(n, seed, lo=-9, hi=9):
    rows = []
    for i in range(n):
        row = []
        for j in range(n):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            row.append(lo + (seed >> 10) % (hi - lo + 1))
        rows.append(row)
    return Matrix(rows), seed


for n in (3, 5, 7, 8):
    h = Matrix.hilbert(n)
    inv = h.inverse()
    print(f"hilbert {n}: det 1/{1 / h.det()}, inverse trace {inv.trace()}, "
          f"identity {h * inv == Matrix.identity(n)}")
print(Matrix.hilbert(3).inverse())

seed = 12
dets = []
singular = 0
checked = 0
for trial in range(60):
    a, seed = seeded(5, seed)
    d = a.det()
    dets.append(d)
    if d == 0:
        singular += 1
        continue
    inv = a.inverse()
    if a * inv == Matrix.identity(5) and inv * a == Matrix.identity(5):
        checked += 1
    if trial < 3:
        print(f"trial {trial}: det {d}, inv[0][0] {inv.rows[0][0]}, "
              f"det(inv) {inv.det()}, det*det(inv) {d * inv.det()}")
print(f"singular {singular}, inverses checked {checked}, largest |det| {max(abs(d) for d in dets)}")

a, seed = seeded(6, seed, -4, 4)
b = [Fraction(i + 1, 3) for i in range(6)]
x = a.solve(b)
print("solution", [str(v) for v in x] if x else None)
if x:
    back = [sum((a.rows[i][j] * x[j] for j in range(6)), Fraction(0)) for i in range(6)]
    print("back substitution exact:", same(back, b))

low = Matrix([[1, 2, 3], [2, 4, 6], [1, 0, 1]])
print("rank", low.rank(), "det", low.det(), "solve", low.solve([1, 2, 3]))
try:
    low.inverse()
except ZeroDivisionError as e:
    print("inverse:", e)
sym = a * a.transpose()
print("symmetric", sym == sym.transpose(), "trace", sym.trace(), "rank", sym.rank())
print(Fraction(355, 113) - Fraction(22, 7), Fraction(3, 4) ** 3, Fraction("2.5") / 3,
      float(Fraction(1, 3)), f"{float(Matrix.hilbert(4).det()):.3e}")
m = Matrix([[Fraction(1, 2), Fraction(-1, 3)], [Fraction(3, 4), 2]])
print(m * m - m * 2 + Matrix.identity(2))
print(sorted([Fraction(1, 3), Fraction(1, 4), Fraction(2, 7), Fraction(-1, 2)], key=lambda f: (f.denominator, f)))
