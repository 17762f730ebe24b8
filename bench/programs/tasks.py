# Eight threads each compute a checksum over their own range; the results are printed in
# thread order after every thread is joined. tasks_seq does the same work in one thread.
import threading


def work(index, results):
    s = 0
    for i in range(index * 600000, (index + 1) * 600000):
        s = (s + i * i) % 1000000007
    results[index] = s


def main():
    results = [0] * 8
    threads = []
    for k in range(8):
        t = threading.Thread(target=work, args=(k, results))
        threads.append(t)
        t.start()
    for t in threads:
        t.join()
    for r in results:
        print(r)


main()
