# The work of the tasks program in one thread: eight checksums over consecutive ranges.
def work(index, results):
    s = 0
    for i in range(index * 600000, (index + 1) * 600000):
        s = (s + i * i) % 1000000007
    results[index] = s


def main():
    results = [0] * 8
    for k in range(8):
        work(k, results)
    for r in results:
        print(r)


main()
