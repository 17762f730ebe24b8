# List comprehensions and generator expressions whose element is computed (a comparison, a
# tuple, a call, an arithmetic result, a nested comprehension), fed to the usual consumers:
# the values, their order, the side effects of the elements in order, and an element that
# raises midway, after which the same comprehension runs again.
log = []


def noted(x):
    log.append(x)
    return x * 10


class Box:
    def __init__(self, v):
        self.v = v

    def __repr__(self):
        return "Box(%r)" % (self.v,)


def shapes(records, r):
    print([p > r for _, p in records], [(p, k) for k, p in records if p], [k * p + 1 for k, p in records])
    print([noted(k) for k, _ in records], log)
    print([Box(p) for _, p in records if p > 1], [[k] * p for k, p in records])
    print([[q for q in range(p)] for _, p in records], [str(k) + "!" for k, _ in records])
    print([None for _ in records], [(lambda k=k: k)() for k, _ in records], [k if p else -k for k, p in records])
    print([(y := k + p) for k, p in records], y)


shapes([(1, 3), (0, 1), (2, 2), (5, 0)], 1)


def consumers(records, r):
    print(any(p > r for _, p in records), all(p >= 0 for _, p in records), any(p > 99 for _, p in records))
    print(all(p % 2 == 0 for _, p in records), any(k * p for k, p in records), all([]), any(()))
    print(sum(k * p for k, p in records), sum((p > r for _, p in records), 0.5), sum(p / 2 for _, p in records))
    print(sum((k * 1.0 for k, _ in records), 1), sum(True for _ in records), sum([p > 0 for _, p in records]))
    print(min(p - k for k, p in records), max((p * k, k) for k, p in records), min((p for _, p in records if p > 9), default=-1))
    print(max((k % 3 for k, _ in records), key=lambda x: -x), min(((p, -k) for k, p in records), key=lambda t: t[0]))
    print(sorted((p * 2, k) for k, p in records), sorted((k % 2 for k, _ in records), reverse=True))
    print(sorted((Box(p) for _, p in records), key=lambda b: b.v), "|".join(str(p) * 2 for _, p in records))
    print(list(p + 1 for _, p in records), tuple(-p for _, p in records), sorted({p % 2 for _, p in records}))
    print(dict((k, p * p) for k, p in records), next(k + 1 for k, _ in records))
    try:
        ",".join(p * 2 for _, p in records)
    except TypeError as e:
        print("TypeError", e)
    try:
        sum(str(p) for _, p in records)
    except TypeError as e:
        print("TypeError", e)


consumers([(1, 3), (0, 1), (2, 2), (5, 0)], 1)
print(sum(k * 2 for k in []), max((k * 2 for k in []), default="empty"))


def midway(values):
    for _ in range(2):
        try:
            print([10 // v for v in values])
        except ZeroDivisionError as e:
            print(type(e).__name__)
        try:
            print(sum(10 // v for v in values))
        except ZeroDivisionError as e:
            print(type(e).__name__)
    print([10 // v for v in values if v])


midway([5, 2, 0, 1])


def shadowed(records):
    sum = lambda items, start=0: ("mine", list(items), start)
    print(sum(p * 2 for _, p in records), sum((p for _, p in records), 7))


shadowed([(1, 3), (0, 1)])
import builtins

real_sum = builtins.sum
print(real_sum(p * 3 for p in (1, 2, 3)), [p * 3 for p in (1, 2, 3)])
