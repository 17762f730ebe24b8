# For loops over generators that end: a return value nobody sees, for/else, loops nested in
# generators, returns inside try/finally and with blocks, a generator looped over again after
# its end, objects its frame still held at the end, and an end after a StopIteration value.
class Probe:
    def __init__(self, tag):
        self.tag = tag

    def __enter__(self):
        print("enter", self.tag)
        return self

    def __exit__(self, *exc):
        print("exit", self.tag, exc[0])
        return False


def upto(n):
    i = 0
    while i < n:
        yield i
        i += 1
    return "ignored"


def holding(n):
    # Objects in its locals and on its stack when it returns.
    kept = [Probe(i) for i in range(n)]
    names = {"k": kept}
    for p in kept:
        yield p.tag
    return names


def guarded(n):
    try:
        for i in upto(n):
            yield i * 10
        return "from try"
    finally:
        print("guarded finally", n)


def managed(n):
    with Probe("w%d" % n):
        yield from upto(n)
        return n


def outer(n):
    for i in upto(n):
        for j in holding(i):
            yield (i, j)
    yield "outer end"


total = 0
for x in upto(5):
    total += x
print("total", total)

for x in upto(0):
    print("never")
else:
    print("empty else")

for x in upto(2):
    print("item", x)
else:
    print("else after items")

for x in upto(3):
    if x == 1:
        break
else:
    print("not printed")
print("broke at", x)

print(list(outer(3)))
print([x for x in guarded(2)], [x for x in managed(2)])
for x in guarded(3):
    pass
for x in managed(1):
    print("managed item", x)

g = upto(2)
print([x for x in g], [x for x in g])
for x in g:
    print("never again")
else:
    print("exhausted else")

# A send() ending in StopIteration with a value, then a for loop's generator ending.
def returner():
    yield 1
    return "value"


r = returner()
next(r)
try:
    r.send(None)
except StopIteration as e:
    print("stop value", e.value)
print(sum(x for x in upto(4)), [x for x in upto(3)])


def recurse(depth):
    if depth:
        for x in recurse(depth - 1):
            yield x + 1
    else:
        yield 0
    return depth


print(list(recurse(200)))
for round in range(3):
    hits = 0
    for tag in holding(4):
        hits += tag
    print("round", round, hits)
