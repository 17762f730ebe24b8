# A 3-vector class with operator overloading, __slots__, properties with setters and __iter__, in a small n-body step.
import math
class Vec:
    __slots__ = ("x", "y", "z")
    def __init__(self, x=0.0, y=0.0, z=0.0):
        self.x, self.y, self.z = x, y, z
    def __add__(self, o): return Vec(self.x + o.x, self.y + o.y, self.z + o.z)
    def __sub__(self, o): return Vec(self.x - o.x, self.y - o.y, self.z - o.z)
    def __mul__(self, k): return Vec(self.x * k, self.y * k, self.z * k)
    __rmul__ = __mul__
    def __neg__(self): return Vec(-self.x, -self.y, -self.z)
    def __abs__(self): return math.sqrt(self.dot(self))
    def __eq__(self, o): return isinstance(o, Vec) and (self.x, self.y, self.z) == (o.x, o.y, o.z)
    def __hash__(self): return hash((self.x, self.y, self.z))
    def __iter__(self):
        yield self.x; yield self.y; yield self.z
    def __repr__(self): return "Vec(%.3f, %.3f, %.3f)" % (self.x, self.y, self.z)
    def dot(self, o): return self.x * o.x + self.y * o.y + self.z * o.z
    def cross(self, o):
        return Vec(self.y * o.z - self.z * o.y, self.z * o.x - self.x * o.z, self.x * o.y - self.y * o.x)
    @property
    def unit(self):
        n = abs(self)
        return self * (1.0 / n) if n else Vec()

class Body:
    def __init__(self, pos, vel, mass):
        self.pos, self.vel, self.mass = pos, vel, mass
    @property
    def momentum(self): return self.vel * self.mass
    @momentum.setter
    def momentum(self, p): self.vel = p * (1.0 / self.mass)

bodies = [Body(Vec(math.cos(i), math.sin(i), i * 0.1), Vec(0, 0.01 * i, 0), 1.0 + i % 3) for i in range(40)]
dt = 0.01
for step in range(60):
    for a in bodies:
        f = Vec()
        for b in bodies:
            if a is b:
                continue
            d = b.pos - a.pos
            r = abs(d) + 0.01
            f = f + d.unit * (a.mass * b.mass / (r * r))
        a.momentum = a.momentum + dt * f
    for a in bodies:
        a.pos = a.pos + a.vel * dt
c = sum((b.pos * b.mass for b in bodies), Vec()) * (1.0 / sum(b.mass for b in bodies))
print(c)
print(len({Vec(1, 2, 3), Vec(1, 2, 3), Vec(1.0, 2.0, 3.0)}), list(Vec(1, 2, 3)), -Vec(1, 0, 0))
print(max(bodies, key=lambda b: abs(b.vel)).pos)
