# Generator pipelines driven by for loops in several threads at once: each thread's slices end
# while generator frames are on the machine, so a for loop's generator is set aside with its
# task and resumed later, as are generators whose frames hold handlers, and loops that break.
import threading

results = {}
cleanups = []


def numbers(n):
    i = 0
    while i < n:
        yield i
        i += 1


def evens(source):
    for x in source:
        if x % 2 == 0:
            yield x


def guarded(source, key):
    try:
        for x in source:
            try:
                yield x * x
            finally:
                pass
    finally:
        cleanups.append(key)


def work(key, n):
    total = 0
    for v in guarded(evens(numbers(n)), key):
        total += v % 1000
    first = []
    for v in numbers(n):
        if v > 400:
            break
        first.append(v)
    results[key] = (total, len(first), first[-1])


threads = [threading.Thread(target=work, args=(k, 20000 + 3001 * k)) for k in range(4)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(sorted(results.items()))
print(sorted(cleanups, key=repr))
