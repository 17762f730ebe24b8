#!/usr/bin/env python3
"""Builds the four built-in robot models as zlib-compressed VRM1 files.

Each brand gets seven parts (base, link 1 ... link 6) made of boxes and cylinders sized from that
brand's link lengths. Every part is modelled in the frame the placement table puts it in, metres,
z up:

  base      origin                      the pedestal, up to the top of the fixed base
  link 1    base top (0, 0, d1)         the turret below the shoulder, reaching forward to a1
            (abb: the origin)
  link 2    shoulder                    the upper arm along +z for a2 (kuka: along +x, its
                                        placement turns it by Ry(-90 deg))
  link 3    elbow                       the elbow housing (fanuc, abb: up the a3 offset; yaskawa:
                                        0.265 m forward and 0.2 m up to the forearm; kuka: the
                                        forearm start towards the wrist)
  link 4    forearm start or wrist      the forearm along +x (yaskawa, kuka: back from the wrist)
  link 5    wrist centre                the wrist body along +x towards the flange
  link 6    flange or wrist centre      the tool flange disc

Usage: make_vrm1.py OUTPUT_DIR   (writes fanuc.vrm1, abb.vrm1, yaskawa.vrm1, kuka.vrm1)
Standard library only.
"""
import math
import os
import struct
import sys
import zlib

# d1, a1, a2, a3, d4, d6 in metres.
LINKS = {
    "fanuc": (0.525, 0.150, 0.790, 0.250, 0.835, 0.100),
    "abb": (0.615, 0.100, 0.705, 0.135, 0.755, 0.085),
    "yaskawa": (0.450, 0.155, 0.614, 0.200, 0.640, 0.100),
    "kuka": (0.675, 0.260, 0.680, -0.035, 0.670, 0.158),
}
SEGMENTS = 28


class Part:
    def __init__(self):
        self.vertices = []
        self.triangles = []

    def _add(self, verts, tris, centre):
        base = len(self.vertices)
        self.vertices.extend(verts)
        for a, b, c in tris:
            pa, pb, pc = verts[a], verts[b], verts[c]
            n = cross(sub(pb, pa), sub(pc, pa))
            mid = [(pa[i] + pb[i] + pc[i]) / 3 for i in range(3)]
            if dot(n, sub(mid, centre)) < 0:  # wind every face outwards of the convex piece
                b, c = c, b
            self.triangles.append((base + a, base + b, base + c))

    def box(self, lo, hi):
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        verts = [(x, y, z) for z in (z0, z1) for y in (y0, y1) for x in (x0, x1)]
        quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
        tris = []
        for a, b, c, d in quads:
            tris += [(a, b, c), (a, c, d)]
        self._add(verts, tris, [(lo[i] + hi[i]) / 2 for i in range(3)])

    def cylinder(self, axis, centre, radius, start, end, segments=SEGMENTS):
        """A closed cylinder along `axis` ("x", "y" or "z") through `centre`, from start to end."""
        k = "xyz".index(axis)
        u, v = [i for i in range(3) if i != k]

        def point(along, a):
            p = list(centre)
            p[k] = along
            p[u] += radius * math.cos(a)
            p[v] += radius * math.sin(a)
            return tuple(p)

        verts, tris = [], []
        for along in (start, end):
            for s in range(segments):
                verts.append(point(along, 2 * math.pi * s / segments))
        c0, c1 = list(centre), list(centre)
        c0[k], c1[k] = start, end
        verts += [tuple(c0), tuple(c1)]
        n = segments
        for s in range(n):
            t = (s + 1) % n
            tris += [(s, t, n + t), (s, n + t, n + s), (2 * n, t, s), (2 * n + 1, n + s, n + t)]
        mid = list(centre)
        mid[k] = (start + end) / 2
        self._add(verts, tris, mid)


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def brand_parts(brand):
    d1, a1, a2, a3, d4, d6 = LINKS[brand]
    parts = [Part() for _ in range(7)]
    base_h = 0.38 * d1
    # Base: a pedestal with a wider foot.
    parts[0].cylinder("z", (0, 0, 0), 0.25, 0, 0.06)
    parts[0].cylinder("z", (0, 0, 0), 0.2, 0.06, base_h)
    # Link 1: the turret rising to the base top and a shoulder housing out at a1 (abb places it
    # at the origin rather than at the base top, so its turret is modelled d1 higher).
    turret = parts[1]
    z0 = d1 if brand == "abb" else 0.0
    turret.cylinder("z", (0, 0, 0), 0.19, z0 + base_h - d1, z0 - 0.06)
    turret.box((-0.12, -0.17, z0 - 0.14), (a1 + 0.12, 0.17, z0 + 0.06))
    # Link 2: the upper arm with the shoulder and elbow hubs across its ends.
    arm = parts[2]
    if brand == "kuka":
        arm.cylinder("y", (0, 0, 0), 0.14, -0.17, 0.17)
        arm.box((0.0, -0.09, -0.08), (a2, 0.09, 0.08))
        arm.cylinder("y", (a2, 0, 0), 0.11, -0.15, 0.15)
    else:
        arm.cylinder("y", (0, 0, 0), 0.14, -0.17, 0.17)
        arm.box((-0.08, -0.09, 0.0), (0.08, 0.09, a2))
        arm.cylinder("y", (0, 0, a2), 0.11, -0.15, 0.15)
    # Links 3 and 4: elbow housing and forearm.
    elbow, forearm = parts[3], parts[4]
    if brand == "fanuc":
        elbow.box((-0.1, -0.12, -0.08), (0.1, 0.12, a3))
        forearm.box((-0.06, -0.08, -0.07), (d4 - 0.06, 0.08, 0.07))
        forearm.cylinder("x", (0, 0, 0), 0.085, -0.1, 0.0)
    elif brand == "abb":
        elbow.box((-0.1, -0.12, -0.08), (0.258, 0.12, a3 + 0.05))
        forearm.cylinder("x", (0, 0, 0), 0.075, 0.0, d4 - 0.258 - 0.05)
    elif brand == "yaskawa":
        # The forearm start meets the forearm 0.265 m forward and 0.2 m up from the elbow.
        elbow.box((-0.09, -0.11, -0.08), (0.09, 0.11, 0.2 + 0.06))
        elbow.box((0.0, -0.08, 0.2 - 0.065), (0.265, 0.08, 0.2 + 0.065))
        forearm.cylinder("x", (0, 0, 0), 0.065, -0.375, -0.05)
    else:
        elbow.cylinder("y", (0, 0, 0), 0.12, -0.14, 0.14)
        elbow.box((0.0, -0.09, a3 - 0.08), (0.42 * d4, 0.09, a3 + 0.08))
        forearm.cylinder("x", (0, 0, 0), 0.07, -0.58 * d4, -0.05)
    # Link 5: the wrist body; link 6: the flange.
    wrist = parts[5]
    wrist.cylinder("y", (0, 0, 0), 0.06, -0.07, 0.07)
    wrist.box((0.0, -0.045, -0.045), (d6 - 0.02, 0.045, 0.045))
    flange = parts[6]
    if brand in ("fanuc", "abb"):
        flange.cylinder("x", (0, 0, 0), 0.045, -0.02, 0.0)
    else:
        flange.cylinder("x", (0, 0, 0), 0.045, d6 - 0.02, d6)
    return parts


def encode(parts):
    out = bytearray(b"VRM1")
    out.append(len(parts))
    for part in parts:
        lo = [min(v[i] for v in part.vertices) for i in range(3)]
        hi = [max(v[i] for v in part.vertices) for i in range(3)]
        out += struct.pack("<6f", *lo, *hi)
        out += struct.pack("<II", len(part.vertices), len(part.triangles))
        for v in part.vertices:
            q = []
            for i in range(3):
                span = hi[i] - lo[i]
                q.append(0 if span <= 0 else max(0, min(65535, round((v[i] - lo[i]) / span * 65535))))
            out += struct.pack("<3H", *q)
        for t in part.triangles:
            out += struct.pack("<3H", *t)
    return zlib.compress(bytes(out), 9)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_vrm1.py OUTPUT_DIR\n")
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for brand in LINKS:
        data = encode(brand_parts(brand))
        with open(os.path.join(sys.argv[1], brand + ".vrm1"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
