# Generators dropped in every state (new, suspended with objects in their locals and on their
# stack, inside a try, finished, closed), each followed at once by new generators of other
# sizes: a state taken up again holds nothing of the one before it, and what a dropped
# generator held is still right for everyone else who holds it.
class Box:
    def __init__(self, tag):
        self.tag = tag
        self.items = [tag] * 3

    def __repr__(self):
        return "Box(%s)" % self.tag


def neighbours(p, size):
    x, y = divmod(p, size)
    if x > 0:
        yield p - size
    if x < size - 1:
        yield p + size
    if y > 0:
        yield p - 1
    if y < size - 1:
        yield p + 1


def holding(box, extra):
    local = [box, extra, Box("inner")]
    try:
        for item in local:
            yield item
        yield (box.tag, extra.tag, [b.tag for b in local])
    finally:
        # Abandoned generators are not closed here (see divergences.md): only what the
        # explicit close() and throw() below run is shown.
        local.append("closed")
        if box.tag in ("a", "c"):
            print("finally of", box.tag, len(local))


def wide(a, b, c, d, e):
    total = a + b + c + d + e
    yield total
    yield [a, b, c, d, e]
    return total * 2


def first_over(limit, p, size):
    for n in neighbours(p, size):
        if n > limit:
            return n
    return -1


def main():
    shared = Box("shared")
    # Suspended with the shared box in its locals, then dropped: the box stays whole.
    for k in range(5):
        g = holding(shared, Box("extra%d" % k))
        print(next(g), next(g))
        g = None
        print(shared, shared.items)
    # Made and dropped before they start.
    for k in range(3):
        g = wide(k, k, k, k, k)
        g = neighbours(k, 3)
        del g
    # Left by return or break halfway, many times over, on boards of several sizes.
    found = []
    for size in (3, 5, 9):
        for p in range(size * size):
            found.append(first_over(p, p, size))
            for n in neighbours(p, size):
                if n % 2:
                    break
    print(found)
    # Run to the end, with their return values read through StopIteration.
    for k in range(3):
        g = wide(k, 1, 2, 3, 4)
        print(next(g), next(g))
        try:
            next(g)
        except StopIteration as stop:
            print("returned", stop.value)
        print(list(g), next(g, "done"))
    # Closed while suspended inside a try, and closed again when finished.
    g = holding(Box("a"), Box("b"))
    print(next(g))
    g.close()
    g.close()
    print(list(g))
    # A thrown exception runs the finally and comes out with its traceback's message.
    g = holding(Box("c"), Box("d"))
    next(g)
    try:
        g.throw(KeyError("thrown in"))
    except KeyError as e:
        print("came out", repr(e))
    # The arguments a generator was made with outlive the frame that passed them.
    def make():
        box = Box("made")
        return holding(box, Box("with"))

    gens = [make() for _ in range(3)]
    print([next(g) for g in gens], [next(g) for g in gens])
    gens = None
    # All of the neighbours, through comprehensions and builtins.
    print(all(n >= 0 for n in neighbours(4, 3)), sorted({n % 3 for n in neighbours(4, 3)}))
    print(sum(n for p in range(9) for n in neighbours(p, 3)))


main()
