# `and` and `or` as values of truths (not, comparisons): the truth kept when the first operand
# decides, the second's taken otherwise, chained and nested, in returns and comprehensions.
def forms(a, b, c):
    r1 = not a and not b
    r2 = not a or not b
    r3 = (a > 1) and (b > 1) or (c > 1)
    r4 = not (a and b) and not c
    r5 = a and b or c
    r6 = (a == 0) or (b == 0) and (c == 0)
    return r1, r2, r3, r4, r5, r6


def runnable(held, waiting, queue):
    return not held and not (waiting and queue is None)


for a in (0, 1, 2):
    for b in (0, 3):
        for c in (0, 5, -1):
            print(forms(a, b, c))
for held in (False, True):
    for waiting in (False, True):
        for queue in (None, [1]):
            print(held, waiting, queue, runnable(held, waiting, queue))
print([not x and not y for x in (0, 1) for y in ("", "a")])
print([x > 0 or y > 0 for x in (0, 1) for y in (-1, 1)])


class Truth:
    def __init__(self, v):
        self.v = v

    def __bool__(self):
        print("bool", self.v)
        return self.v


class Sized:
    def __len__(self):
        return 0


values = [True, False, 0, 7, 0.0, 2.5, "", "a", [], [0], (), None, {}, {1: 2}, Truth(True), Truth(False), Sized()]
print([not v for v in values])
flags = [not v and not w for v, w in zip(values, values[1:])]
print(flags)
