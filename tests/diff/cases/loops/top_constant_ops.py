# An expression's value combined with an integer constant (`a - b + 1`, `(x + y) * 2`):
# small ints that stay small or outgrow 48 bits, floats, bools, big integers, strs, lists and
# instances with their own operators; errors; the answer stored, pushed, indexed or compared.
class V:
    def __init__(self, v):
        self.v = v

    def __add__(self, k):
        return V(self.v + k * 10)

    def __rsub__(self, k):
        return "rsub"

    def __repr__(self):
        return "V(" + repr(self.v) + ")"


def combos(a, b):
    out = []
    r = a + b - 1
    out.append(r)
    out.append((a - b) * 3)
    out.append([a + b + 2])
    out.append((a * b) // 2 == 5)
    out.append((a + b) % 7)
    out.append((a - b) ** 2)
    return out


for a, b in [(3, 4), (-7, 2), (2**46, 2**46), (2**47 - 1, 1), (2**70, 1), (1.5, 2.25), (True, False),
             (-0.0, 0.0), (10**20, -(10**20))]:
    print(combos(a, b))


def texts(s, t):
    x = (s + t) * 2
    try:
        y = (s + t) - 1
    except TypeError as e:
        y = str(e)
    return x, y


print(texts("ab", "c"))
print(texts([1], [2]))
print(V(1) + 0 + 1, V(2.5) + 1)
print(1 - V(0))


def errors(a, b):
    out = []
    for f in (lambda: (a + b) // 0, lambda: (a - b) % 0, lambda: (a + b) - "x"):
        try:
            out.append(f())
        except (ZeroDivisionError, ValueError, TypeError) as e:
            # Division by zero has its own text here; the class is what must agree.
            out.append(type(e).__name__ if isinstance(e, ZeroDivisionError) else str(e))
    return out


print(errors(1, 2), errors(1.5, 2))


def indexed(seq, i, j):
    # The answer as an index, in a loop whose exits and jumps follow the answers.
    total = 0
    k = 0
    while (i + k) * 2 < len(seq):
        total += seq[(i + k) * 2] + seq[j - k - 1]
        k += 1
    return total, k


print(indexed(list(range(20)), 1, 9), indexed((5, 6, 7, 8), 0, 4))
