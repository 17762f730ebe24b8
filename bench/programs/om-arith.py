# Integer and float arithmetic in the value layer: a small-int and a float accumulation
# loop of 10^7 steps each, then two big-integer results.
def main():
    s = 0
    i = 0
    n = 10000000
    while i < n:
        s += i * i
        i += 1
    print(s)
    f = 0.0
    x = 0.5
    i = 0
    while i < n:
        f += x * x
        x += 0.25
        i += 1
    print(f)
    print((3 ** 100000).bit_length())
    print((10 ** 50000 // 7) % 1000000007)


main()
