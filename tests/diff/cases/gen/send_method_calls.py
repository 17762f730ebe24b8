# g.send(v) and g.__next__() called as methods: values in and out, the end of the generator
# as StopIteration, errors raised inside it, and generators resumed from inside others.
def accumulate():
    total = 0
    while True:
        got = yield total
        if got is None:
            return total
        total += got


def run_accumulate():
    g = accumulate()
    print(g.__next__())
    for v in [1, 2, [3][0], 4]:
        print(g.send(v))
    try:
        g.send(None)
    except StopIteration as stop:
        print("returned", stop.value, stop.args)
    # Finished: a send raises StopIteration without a value.
    try:
        g.send(5)
    except StopIteration as stop:
        print("again", stop.args)


def keeper():
    kept = []
    while True:
        item = yield len(kept)
        kept.append(item)
        if len(kept) == 3:
            return kept


def run_keeper():
    g = keeper()
    g.send(None)
    g.send([1, 2])
    g.send("text")
    try:
        g.send({"k": (1, 2)})
    except StopIteration as stop:
        print(stop.value)


def faulty():
    x = yield 1
    yield 10 // x


def run_faulty():
    g = faulty()
    print(g.send(None))
    try:
        g.send(0)
    except ZeroDivisionError as e:
        print("raised", type(e).__name__)
    try:
        g.__next__()
    except StopIteration:
        print("finished after the error")


def fresh_send():
    g = accumulate()
    try:
        g.send(1)
    except TypeError as e:
        print(e)
    print(g.send(None))


def self_sender():
    me = yield
    try:
        me.send(None)
    except ValueError as e:
        print(e)
    yield "done"


def run_self_sender():
    g = self_sender()
    g.send(None)
    print(g.send(g))


def inner_counter(n):
    for i in range(n):
        got = yield i
        if got:
            print("inner got", got)
    return "inner end"


def driver():
    sub = inner_counter(3)
    out = [sub.__next__()]
    while True:
        try:
            out.append(sub.send(len(out)))
        except StopIteration as stop:
            out.append(stop.value)
            break
        yield out[-1]
    yield out


def run_driver():
    for item in driver():
        print("driver", item)
    d = driver()
    print(d.send(None), d.__next__(), d.send("x"))


def cleanup():
    try:
        while True:
            yield (yield "first")
    finally:
        print("cleanup ran")


def run_cleanup():
    g = cleanup()
    print(g.send(None), g.send("a"), g.send("b"), g.send("c"))
    g.close()


class Holder:
    def __init__(self):
        self.gen = accumulate()
        self.gen.send(None)

    def add(self, v):
        return self.gen.send(v)


def run_holder():
    h = Holder()
    print([h.add(k) for k in range(5)])


run_accumulate()
run_keeper()
run_faulty()
fresh_send()
run_self_sender()
run_driver()
run_cleanup()
run_holder()
