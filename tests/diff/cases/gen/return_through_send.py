# A generator's return ends a send() or next() with StopIteration carrying the value: its
# text, args and value for values of several kinds, and (last) one left uncaught, whose
# message names the value.
def returns(v):
    yield "first"
    return v


for v in [5, "text", (1, 2), None, [3, 4], 0.5, {"k": 1}]:
    g = returns(v)
    g.send(None)
    try:
        g.send(None)
    except StopIteration as stop:
        print(repr(str(stop)), stop.args, stop.value)
    g = returns(v)
    next(g)
    try:
        next(g)
    except StopIteration as stop:
        print(repr(str(stop)), stop.value is v)

g = returns("the end")
g.send(None)
g.send(None)
