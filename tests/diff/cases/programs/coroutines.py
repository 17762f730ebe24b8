# Coroutine pipelines fed with send(), closed from the head, and generators delegating with yield from.
def grep(pattern, target):
    try:
        while True:
            line = yield
            if pattern in line:
                target.send(line)
    except GeneratorExit:
        target.close()

def upper(target):
    while True:
        line = yield
        target.send(line.upper())

def counter(store):
    n = 0
    try:
        while True:
            item = yield n
            n += 1
            store.append(item)
    finally:
        store.append("closed after %d" % n)

def primed(gen):
    next(gen)
    return gen

def chain_of(depth, tail):
    t = tail
    for _ in range(depth):
        t = primed(upper(t))
    return t

store = []
sink = primed(counter(store))
pipe = primed(grep("阀门", chain_of(8, sink)))
words = ["泵站", "阀门", "valve", "阀门开启", "pump"]
for i in range(60000):
    pipe.send("%s-%d" % (words[i % 5], i))
pipe.close()
print(len(store), store[0], store[-2], store[-1])

def fib_gen():
    a, b = 0, 1
    while True:
        yield a
        a, b = b, a + b

def take(n, it):
    i = 0
    for x in it:
        if i >= n:
            return
        i += 1
        yield x

def delegating(n):
    total = yield from take(n, fib_gen())
    return total

s = 0
for _ in range(300):
    s += sum(x % 1000 for x in delegating(200))
print(s)
