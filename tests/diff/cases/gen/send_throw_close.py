# send, throw and close, with try/finally and except inside the generator.
def echo():
    received = []
    try:
        while True:
            try:
                value = yield len(received)
                received.append(value)
            except ValueError as e:
                print("caught", e)
                yield "after error"
    finally:
        print("finally", received)


g = echo()
print(next(g))
print(g.send("a"))
print(g.send("b"))
print(g.throw(ValueError("bad")))
print(next(g))
print(g.close())
print(g.close())

g = echo()
try:
    g.send(1)
except TypeError as e:
    print(e)
print(next(g))
g.close()


def stubborn():
    try:
        yield 1
    except GeneratorExit:
        print("ignoring")
    yield 2


s = stubborn()
next(s)
try:
    s.close()
except RuntimeError as e:
    print(e)


def fresh():
    print("body ran")
    yield 1


f = fresh()
try:
    f.throw(KeyError("k"))
except KeyError as e:
    print("thrown", e)
print(list(f))
