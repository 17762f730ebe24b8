# Generator pipelines: a counter, a filter and a map chained by generator functions.
def numbers(n):
    i = 0
    while i < n:
        yield i
        i += 1


def evens(source):
    for x in source:
        if x % 2 == 0:
            yield x


def squares(source):
    for x in source:
        yield x * x


def main(n):
    total = 0
    for v in squares(evens(numbers(n))):
        total += v % 1000
    print(total)


main(4500000)
