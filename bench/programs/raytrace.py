# A small ray tracer over spheres with one light; vectors are objects with operator dunders.
class Vec:
    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y, self.z - o.z)

    def __mul__(self, k):
        return Vec(self.x * k, self.y * k, self.z * k)

    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z

    def unit(self):
        return self * (1.0 / self.dot(self) ** 0.5)


class Sphere:
    def __init__(self, centre, radius, shade):
        self.centre = centre
        self.radius = radius
        self.shade = shade

    def hit(self, origin, direction):
        oc = origin - self.centre
        b = oc.dot(direction)
        c = oc.dot(oc) - self.radius * self.radius
        disc = b * b - c
        if disc < 0.0:
            return -1.0
        t = -b - disc ** 0.5
        return t if t > 1e-6 else -1.0


def trace(spheres, light, origin, direction, depth):
    nearest = None
    best = 1e30
    for s in spheres:
        t = s.hit(origin, direction)
        if 0.0 < t < best:
            best = t
            nearest = s
    if nearest is None:
        return 0.1
    point = origin + direction * best
    normal = (point - nearest.centre).unit()
    to_light = (light - point).unit()
    diffuse = normal.dot(to_light)
    if diffuse < 0.0:
        diffuse = 0.0
    colour = nearest.shade * (0.2 + 0.8 * diffuse)
    if depth > 0:
        reflected = direction - normal * (2.0 * direction.dot(normal))
        colour = colour * 0.7 + 0.3 * trace(spheres, light, point, reflected, depth - 1)
    return colour


def render(size):
    spheres = [
        Sphere(Vec(0.0, -1000.5, 3.0), 1000.0, 0.6),
        Sphere(Vec(0.0, 0.0, 3.0), 0.5, 0.9),
        Sphere(Vec(1.0, 0.0, 4.0), 0.5, 0.7),
        Sphere(Vec(-1.0, 0.0, 4.0), 0.5, 0.8),
    ]
    light = Vec(-2.0, 3.0, 0.0)
    eye = Vec(0.0, 0.0, 0.0)
    total = 0.0
    for y in range(size):
        for x in range(size):
            d = Vec((x - size / 2) / size, (size / 2 - y) / size, 1.0).unit()
            total += trace(spheres, light, eye, d, 2)
    return total


print("%.6f" % render(260))
