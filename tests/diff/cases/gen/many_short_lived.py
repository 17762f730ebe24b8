# Many generators made, run and dropped one after another, of different frame sizes, some with
# handlers still open when they are dropped, some thrown into or closed half way: each new one
# starts from a clean state whatever ran before it.
def small(n):
    yield n


def wide(a, b, c, d):
    e = a + b
    f = c * d
    for k in range(2):
        yield (a, b, c, d, e, f, k)


def guarded(n):
    try:
        yield n
        yield n + 1
    except KeyError as e:
        yield "caught " + str(e)
    finally:
        n = None


async def leaf(i):
    return i * 2


async def branch(i):
    return await leaf(i) + await leaf(i + 1)


def drive(coro):
    try:
        coro.send(None)
    except StopIteration as stop:
        return stop.value


def main():
    out = []
    for i in range(4):
        out.append(list(small(i)))
        out.append(list(wide(i, i + 1, i + 2, i + 3))[-1])
        g = guarded(i)
        out.append(next(g))
        if i == 1:
            out.append(g.throw(KeyError("k")))
        elif i == 2:
            g.close()
        del g  # dropped with its try block open
        out.append(sum(x for x in range(i + 3)))
        out.append(drive(branch(i)))
    print(out)
    # A dropped generator that was suspended starts nothing again.
    kept = [wide(k, k, k, k) for k in range(3)]
    print([next(k) for k in kept])
    print([list(small(k)) for k in range(3)], [next(wide(1, 2, 3, 4)) for _ in range(2)])


main()
