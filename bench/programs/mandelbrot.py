# Points of a grid over [-2, 0.5] x [-1.25, 1.25] that stay bounded, iterated on float pairs.
def inside(cr, ci, limit):
    zr = 0.0
    zi = 0.0
    for _ in range(limit):
        zr2 = zr * zr
        zi2 = zi * zi
        if zr2 + zi2 > 4.0:
            return False
        zi = 2.0 * zr * zi + ci
        zr = zr2 - zi2 + cr
    return True


def main(size, limit):
    count = 0
    for y in range(size):
        ci = -1.25 + 2.5 * y / size
        for x in range(size):
            cr = -2.0 + 2.5 * x / size
            if inside(cr, ci, limit):
                count += 1
    print(count)


main(360, 120)
