# Gravitational n-body simulation with a symplectic Euler step over lists of floats; prints the
# total energy before and after.
def make_bodies():
    bodies = []
    for k in range(6):
        x = 2.0 + k * 1.5
        y = (k % 3) * 0.5 - 0.5
        z = (k % 2) * 0.25
        r = (x * x + y * y + z * z) ** 0.5
        vx = 0.0
        vy = (10.0 / r) ** 0.5
        vz = 0.01 * k
        mass = 0.01 / (1.0 + k)
        bodies.append([x, y, z, vx, vy, vz, mass])
    bodies.append([0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10.0])
    return bodies


def energy(bodies):
    e = 0.0
    n = len(bodies)
    for i in range(n):
        b = bodies[i]
        e += 0.5 * b[6] * (b[3] * b[3] + b[4] * b[4] + b[5] * b[5])
        for j in range(i + 1, n):
            c = bodies[j]
            dx = b[0] - c[0]
            dy = b[1] - c[1]
            dz = b[2] - c[2]
            e -= b[6] * c[6] / (dx * dx + dy * dy + dz * dz) ** 0.5
    return e


def advance(bodies, dt, steps):
    n = len(bodies)
    for _ in range(steps):
        for i in range(n):
            b = bodies[i]
            for j in range(i + 1, n):
                c = bodies[j]
                dx = b[0] - c[0]
                dy = b[1] - c[1]
                dz = b[2] - c[2]
                d2 = dx * dx + dy * dy + dz * dz
                mag = dt / (d2 * d2 ** 0.5)
                bm = b[6] * mag
                cm = c[6] * mag
                b[3] -= dx * cm
                b[4] -= dy * cm
                b[5] -= dz * cm
                c[3] += dx * bm
                c[4] += dy * bm
                c[5] += dz * bm
        for b in bodies:
            b[0] += dt * b[3]
            b[1] += dt * b[4]
            b[2] += dt * b[5]


bodies = make_bodies()
print("%.9f" % energy(bodies))
advance(bodies, 0.001, 50000)
print("%.9f" % energy(bodies))
