# List slicing, reversal and copying: a sliding window, slice assignment and deletion,
# extended slices with steps, reversed copies and in-place reversal, and copies by slice,
# list() and copy(), as array-shuffling code does.
def windows(data, k):
    best = 0
    for i in range(len(data) - k):
        w = data[i:i + k]
        s = w[0] + w[-1] + len(w)
        if s > best:
            best = s
    return best


def rotate_and_flip(data, rounds):
    total = 0
    a = data[:]
    for r in range(rounds):
        k = r % len(a)
        a = a[k:] + a[:k]
        b = a[::-1]
        total += b[0] - a[0]
        c = a[1::3]
        total += len(c)
        a[2:6] = b[:4]
        a.reverse()
        d = list(reversed(a))
        total += d[1]
        e = a.copy()
        e[::2] = c[:len(e[::2])] + [0] * (len(e[::2]) - len(c[:len(e[::2])]))
        total += e[0]
        del e[3:9]
        total += len(e)
    return total


def prefix_flips(n):
    perm = list(range(n))
    count = 0
    for rep in range(n * 1500):
        k = rep % n + 1
        perm[:k] = perm[k - 1::-1]
        count += perm[0]
    return count


data = [(i * 37) % 101 for i in range(300)]
print(windows(data * 100, 25))
print(rotate_and_flip(data, 20000))
print(prefix_flips(16))
