# Chaos game on an affine IFS with classes and spline-free points, plotted into a char grid.
import random, math

class Point:
    __slots__ = ("x", "y")
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def __repr__(self):
        return "Point(%.4f, %.4f)" % (self.x, self.y)
    def transformed(self, t):
        a, b, c, d, e, f = t.coef
        return Point(a * self.x + b * self.y + e, c * self.x + d * self.y + f)

class Transform:
    def __init__(self, coef, weight):
        self.coef = coef
        self.weight = weight

class Chaos:
    def __init__(self, transforms, seed):
        self.transforms = transforms
        self.total = sum(t.weight for t in transforms)
        self.rng = random.Random(seed)
        self.minx = self.miny = math.inf
        self.maxx = self.maxy = -math.inf
    def pick(self):
        r = self.rng.random() * self.total
        acc = 0.0
        for t in self.transforms:
            acc += t.weight
            if r < acc:
                return t
        return self.transforms[-1]
    def run(self, n):
        p = Point(0.0, 0.0)
        pts = []
        for i in range(n):
            p = p.transformed(self.pick())
            if i > 20:
                pts.append(p)
                self.minx = min(self.minx, p.x); self.maxx = max(self.maxx, p.x)
                self.miny = min(self.miny, p.y); self.maxy = max(self.maxy, p.y)
        return pts

def render(pts, box, w, h):
    minx, miny, maxx, maxy = box
    grid = [[0] * w for _ in range(h)]
    for p in pts:
        gx = int((p.x - minx) / (maxx - minx + 1e-12) * (w - 1))
        gy = int((p.y - miny) / (maxy - miny + 1e-12) * (h - 1))
        grid[h - 1 - gy][gx] += 1
    shades = " .:-=+*#%@"
    out = []
    for row in grid:
        out.append("".join(shades[min(9, (v + 2) // 3)] for v in row))
    return out

fern = [Transform((0.0, 0.0, 0.0, 0.16, 0.0, 0.0), 1),
        Transform((0.85, 0.04, -0.04, 0.85, 0.0, 1.6), 85),
        Transform((0.2, -0.26, 0.23, 0.22, 0.0, 1.6), 7),
        Transform((-0.15, 0.28, 0.26, 0.24, 0.0, 0.44), 7)]
sierp = [Transform((0.5, 0, 0, 0.5, 0, 0), 1), Transform((0.5, 0, 0, 0.5, 0.5, 0), 1),
         Transform((0.5, 0, 0, 0.5, 0.25, 0.5), 1)]
for name, ts in (("fern", fern), ("sierpinski", sierp)):
    c = Chaos(ts, 1234)
    pts = c.run(60000)
    print(name, len(pts), "%.6f %.6f %.6f %.6f" % (c.minx, c.miny, c.maxx, c.maxy))
    print(pts[-1])
    for line in render(pts, (c.minx, c.miny, c.maxx, c.maxy), 60, 24):
        print(line.rstrip())
