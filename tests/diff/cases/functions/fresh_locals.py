# Every entry starts a frame's locals afresh, whatever an earlier frame left in the same stack
# slots: plain calls, method calls, closures, calls filling defaults, and recursion.
def probe(flag, n=0):
    if flag:
        x = "set"
        total = 0
        for i in range(n):
            total += i
    try:
        return x, total
    except UnboundLocalError as e:
        return "unbound", str(e)


class Box:
    def probe(self, flag, scale=2):
        if flag:
            y = scale * 3
        try:
            return y
        except UnboundLocalError as e:
            return str(e)


def outer(flag):
    seen = []

    def inner(step):
        if step:
            z = step + len(seen)
        try:
            return z
        except UnboundLocalError:
            return "no z"

    seen.append(inner(flag))
    seen.append(inner(0))
    return seen


def depth(k, flag):
    if flag:
        w = k
    if k > 0:
        below = depth(k - 1, not flag)
    else:
        below = []
    try:
        return below + [w]
    except UnboundLocalError:
        return below + [None]


b = Box()
for flag in (True, False, True, False):
    print(probe(flag, 4), b.probe(flag), b.probe(flag, 5), outer(flag))
print(depth(5, True), depth(4, False))
