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
