# islice reads from its iterator only as its next item needs: the items before that item are
# read and dropped when it is asked for, nothing past `stop` is read, and a start beyond the
# stop still reads up to the start.
import itertools


class Counting:
    def __init__(self, n):
        self.n = n
        self.read = 0

    def __iter__(self):
        return self

    def __next__(self):
        if self.read >= self.n:
            raise StopIteration
        self.read += 1
        return self.read - 1


for args in [(3,), (0,), (2, 5), (5, 2), (5, 5), (1, 8, 2), (0, 6, 2), (0, 5, 2), (2, None),
             (3, 20, 4), (0, None, 3), (4, 100), (1, 9, 3), (None, 4), (2, None, None), (11, 20)]:
    src = Counting(12)
    print(args, list(itertools.islice(src, *args)), src.read)

# Step by step: what has been read after each item.
for args in [(2, 8, 3), (0, 3), (1, None, 4)]:
    src = Counting(10)
    s = itertools.islice(src, *args)
    steps = []
    for item in s:
        steps.append((item, src.read))
    print(args, steps, src.read, next(s, "end"), src.read)

# Nothing is read before the first item is asked for; a generator source is left where
# the slice stopped.
src = Counting(5)
s = itertools.islice(src, 1, 3)
print(src.read, next(s), src.read)
gen = (x * x for x in range(10))
print(list(itertools.islice(gen, 3)), list(itertools.islice(gen, 2, 4)), list(gen))
counter = itertools.count(5)
print(list(itertools.islice(counter, 0, 9, 4)), next(counter))
