# Tuple and list unpacking in long straight-line code: a loop body of many statements that
# rotate, swap and spread values held in tuples and lists of two to ten items, with starred
# targets here and there, the way hand-unrolled code and record shuffling read.


def tuples(n):
    t = (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)
    acc = 0
    for _ in range(n):
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        a, b, c, d, e, f, g, h, i, j = t
        a, b, c, d, e, f, g, h, i, j = b, c, d, e, f, g, h, i, j, a
        x, y = a, b
        y, x = x, y
        p, q, r = c, d, e
        r, p, q = p, q, r
        t = (j, i, h, g, f, e, d, c, b, a) if x > y else (a, b, c, d, e, f, g, h, i, j)
        acc += t[0] + x - y + p - q
    return acc, t


def lists(n):
    row = [1, 2, 3, 4, 5, 6]
    acc = 0
    for _ in range(n):
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        a, b, c, d, e, f = row
        [a, b], [c, d], [e, f] = [b, a], [d, c], [f, e]
        first, *mid, last = row
        row = [last, a, b, c, d, first] if len(mid) == 4 else row
        (u, v), w = (e, f), mid[0]
        acc += u * v - w + row[0]
    return acc, row


def records(n):
    recs = [(i, "n%d" % i, i * 0.5, (i % 3, i % 5)) for i in range(50)]
    total = 0.0
    keys = 0
    for _ in range(n):
        for ident, name, weight, (kx, ky) in recs:
            total += weight * kx - ky
            keys += ident
        lo, hi = recs[0], recs[-1]
        (a0, _, w0, _), (a1, _, w1, _) = lo, hi
        total += w1 - w0 + a1 - a0
    return total, keys


def main():
    print(tuples(40000))
    print(lists(30000))
    print(records(1500))


main()
