# Builtin calls in loops: abs(i), int(s) and divmod(i, 7) 10^7 times each, and
# '%d:%s:%.3f' % (i, s, x) 10^6 times.
def main():
    s = "12345"
    x = 1234.5678
    total = 0
    for i in range(10000000):
        total += abs(i)
    for i in range(10000000):
        total += int(s)
    for i in range(10000000):
        q, r = divmod(i, 7)
        total += r
    n = 0
    for i in range(1000000):
        n += len('%d:%s:%.3f' % (i, s, x))
    print(total, n)


main()
