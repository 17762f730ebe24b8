# Pancake flips over every permutation of 1..n (lexicographic order): the largest number of
# flips and a checksum with alternating signs.
def flips_of(perm):
    p = perm[:]
    count = 0
    first = p[0]
    while first != 1:
        lo = 0
        hi = first - 1
        while lo < hi:
            t = p[lo]
            p[lo] = p[hi]
            p[hi] = t
            lo += 1
            hi -= 1
        count += 1
        first = p[0]
    return count


def main(n):
    perm = list(range(1, n + 1))
    index = 0
    checksum = 0
    most = 0
    while True:
        f = flips_of(perm)
        if f > most:
            most = f
        if index % 2 == 0:
            checksum += f
        else:
            checksum -= f
        index += 1
        # next permutation in lexicographic order
        i = n - 2
        while i >= 0 and perm[i] >= perm[i + 1]:
            i -= 1
        if i < 0:
            break
        j = n - 1
        while perm[j] <= perm[i]:
            j -= 1
        t = perm[i]
        perm[i] = perm[j]
        perm[j] = t
        lo = i + 1
        hi = n - 1
        while lo < hi:
            t = perm[lo]
            perm[lo] = perm[hi]
            perm[hi] = t
            lo += 1
            hi -= 1
    return checksum, most


for _ in range(10):
    checksum, most = main(8)
print(checksum)
print(most)
