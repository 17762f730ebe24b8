# Arithmetic and comparisons of a local or a computed value with a float constant, for floats,
# ints, bools, big ints, NaN and infinities, and objects whose own methods answer.
import math

class Num:
    def __init__(self, v):
        self.v = v
    def __add__(self, k):
        return "add %r %r" % (self.v, k)
    def __mul__(self, k):
        return "mul %r %r" % (self.v, k)
    def __lt__(self, k):
        print("lt", self.v, k)
        return self.v < k
    def __gt__(self, k):
        print("gt", self.v, k)
        return True

def show(r):
    if isinstance(r, float) and math.isnan(r):
        return "nan"
    return repr(r)

def arithmetic(x):
    out = []
    for step in range(8):
        try:
            if step == 0:
                r = x + 2.5
            elif step == 1:
                r = x - 0.5
            elif step == 2:
                r = x * 3.0
            elif step == 3:
                r = x / 2.0
            elif step == 4:
                r = x // 0.75
            elif step == 5:
                r = x % 1.5
            elif step == 6:
                r = x ** 2.0
            else:
                r = (x * 1) / 0.0
        except Exception as e:
            r = type(e).__name__
        out.append(show(r))
    return out

def compared(x):
    out = []
    if x < 0.0:
        out.append("<")
    if x <= 1.5:
        out.append("<=")
    if x > 1e-6:
        out.append(">")
    if x >= 2.0:
        out.append(">=")
    if x == 2.0:
        out.append("==")
    if x != 2.0:
        out.append("!=")
    if x + 1 > 4.0:
        out.append("sum>")
    if not (x * 2 < 3.0):
        out.append("not<")
    return out

for x in [2.0, -1.25, 0.0, -0.0, 3, -7, True, False, 2**70, float("nan"), float("inf"), -float("inf"), 1e150]:
    print(show(x), arithmetic(x), compared(x))

n = Num(4)
print(n + 1.5, n * 2.0)
print(n < 3.0, n > 0.0)
if n < 5.0:
    print("n small")
try:
    print("s" + 1.5)
except TypeError as e:
    print("TypeError", e)
try:
    print("s" < 1.5)
except TypeError as e:
    print("TypeError", e)

def roots(v):
    acc = 0.0
    for d in v:
        mag = 0.001 / (d * d ** 0.5)
        acc = acc * 0.5 + mag
        if acc > 10.0:
            acc = acc - 10.0
    return acc

print("%.12f" % roots([0.25, 1.0, 4.0, 9.5, 100.0]))
