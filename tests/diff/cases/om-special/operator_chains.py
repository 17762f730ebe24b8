# The order of an operator's special methods and what follows NotImplemented: the reflected
# method, the TypeError when every method declines, identity for == and !=, the binary rule
# when there is no in-place method, and exceptions raised inside an operator method. (Operands
# of one class, a subclass's reflected method and an in-place NotImplemented follow this
# machine's own order: see divergences.md.)
class A:
    def __init__(self, v):
        self.v = v

    def __add__(self, o):
        print("A.__add__")
        return NotImplemented

    def __radd__(self, o):
        print("A.__radd__")
        return "A.radd"

    def __sub__(self, o):
        print("A.__sub__")
        return NotImplemented

    def __rsub__(self, o):
        print("A.__rsub__")
        return NotImplemented

    def __eq__(self, o):
        print("A.__eq__")
        return NotImplemented

    def __lt__(self, o):
        print("A.__lt__")
        return NotImplemented

    def __gt__(self, o):
        print("A.__gt__")
        return "A.gt"

    def __mul__(self, o):
        print("A.__mul__")
        return "A.mul"


class B(A):
    def __radd__(self, o):
        print("B.__radd__")
        return "B.radd"

    def __gt__(self, o):
        print("B.__gt__")
        return "B.gt"




class C:
    def __radd__(self, o):
        print("C.__radd__")
        return "C.radd"

    def __rmul__(self, o):
        return "C.rmul"


def attempt(label, f):
    try:
        print(label, f())
    except TypeError as e:
        print(label, "TypeError:", e)


a, a2, b, c = A(1), A(2), B(3), C()
# The left operand's method, then the right one's reflected method.
attempt("a+c", lambda: a + c)
attempt("1+c", lambda: 1 + c)
attempt("a-3", lambda: a - 3)
attempt("3-a", lambda: 3 - a)
attempt("a*c", lambda: a * c)
# Comparisons: the reflected method after NotImplemented, identity last.
attempt("a==a", lambda: a == a)
attempt("a==a2", lambda: a == a2)
attempt("a!=a2", lambda: a != a2)
attempt("a!=a", lambda: a != a)
attempt("a<a2", lambda: a < a2)
attempt("b>a", lambda: b > a)
attempt("a<=a2", lambda: a <= a2)
attempt("a==None", lambda: a == None)


class E:
    def __add__(self, o):
        return NotImplemented

    def __radd__(self, o):
        return "E.radd"


class F:
    def __mul__(self, o):
        return NotImplemented


class Acc:
    def __init__(self):
        self.n = 0

    def __iadd__(self, o):
        self.n += o
        return self


e = 1
e += E()
print("e", e)
acc = Acc()
for i in range(5):
    acc += i
print("acc", acc.n, type(acc).__name__)
f = F()
try:
    f *= 2
except TypeError as ex:
    print("*=", "TypeError:", ex)


class G:
    def __neg__(self):
        return "G.neg"

    def __pos__(self):
        return NotImplemented

    def __invert__(self):
        raise ValueError("inv")


print(-G(), +G())


def trouble():
    return ~G()


try:
    trouble()
except ValueError as ex:
    print("ValueError", ex)


class H:
    def __init__(self, n):
        self.n = n

    def __lt__(self, o):
        return 1 / 0

    def __add__(self, o):
        return H(self.n + o.n)

    def __sub__(self, o, scale=10):
        return self.n - o.n * scale

    def __mul__(self, o):
        if o == 0:
            raise KeyError("zero")
        return self * (o - 1) if o > 1 else self


def guarded(x, y):
    total = 0
    for k in range(3):
        try:
            if k == 1:
                x < y
            total += (x + y).n
        except ZeroDivisionError as ex:
            print("caught", k, ex)
    return total


print(guarded(H(1), H(2)), H(5) - H(1))
try:
    H(1) * 0
except KeyError as ex:
    print("KeyError", ex)
print((H(3) * 4).n)


class Gen:
    def __add__(self, o):
        yield o
        yield o + 1


print(list(Gen() + 5))


class Deep:
    def __add__(self, o):
        return self + o


try:
    Deep() + 1
except RecursionError:
    print("RecursionError")


# != of classes without __ne__: the left operand's __eq__ negated, then the right one's,
# then identity.
class P:
    def __init__(self, k):
        self.k = k

    def __eq__(self, o):
        print("P.__eq__", self.k)
        if self.k == "ni":
            return NotImplemented
        return [] if self.k == "empty" else self.k == getattr(o, "k", None)


class Q(P):
    def __ne__(self, o):
        print("Q.__ne__")
        return "Q.ne"


class R(P):
    pass


x, y, ni, empty = P(1), P(2), P("ni"), P("empty")
for left, right in [(x, y), (x, P(1)), (ni, x), (ni, ni), (empty, x), (x, Q(1)), (Q(2), x), (x, R(1)), (x, 5)]:
    print(left != right)
# A left side with __ne__: its own answer stands.
class NeOnly:
    def __ne__(self, o):
        return "NeOnly.ne"


print(NeOnly() != x, NeOnly() != 5)


# A number, bool or None on the left: the right operand's reflected method, then the error.
class Scale:
    def __init__(self, k):
        self.k = k

    def __rmul__(self, o):
        return Scale(self.k * o) if o != 0 else NotImplemented

    def __rsub__(self, o):
        return o - self.k

    def __gt__(self, o):
        return "Scale.gt"

    def __eq__(self, o):
        return NotImplemented


s = Scale(3)
print((2 * s).k, (1.5 * s).k, (True * s).k, 10 - s, 0.5 < s, None == s, 7 == s, 7 != s)
for left in (0, None, 2.5):
    try:
        print((left * s).k)
    except TypeError as ex:
        print("TypeError:", ex)
try:
    print(1 <= s)
except TypeError as ex:
    print("TypeError:", ex)
acc = 0
for k in range(4):
    acc += 10 - Scale(k)
print(acc)
