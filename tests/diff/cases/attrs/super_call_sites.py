# One super() call site met by instances of several classes in turn, by a method replaced on the
# parent between calls, by parents with defaults and closures, by generator arguments, by
# classes and by a super object kept in a variable; the answers must follow each change.
class Base:
    def step(self, x):
        return ("Base", x)

    def scaled(self, x, k=3):
        return x * k

    def chain(self):
        return ["Base"]


class Mid(Base):
    def step(self, x):
        return ("Mid", super().step(x + 1))

    def chain(self):
        return ["Mid"] + super().chain()


class Other(Base):
    def chain(self):
        return ["Other"] + super().chain()


class Leaf(Mid, Other):
    def step(self, x):
        return ("Leaf", super().step(x * 2))

    def chain(self):
        return ["Leaf"] + super().chain()

    def scaled(self, x, k=5):
        return super().scaled(x) + super().scaled(x, k)


class Side(Other):
    def scaled(self, x, k=7):
        return super().scaled(x, k) - 1


def make_closure_parent():
    tag = "closed"

    class Closing(Base):
        def step(self, x):
            return (tag, x)

    class UsesClosing(Closing):
        def step(self, x):
            return ("Uses", super().step(x))

    return UsesClosing()


objs = [Mid(), Leaf(), Side(), Other(), Leaf(), Mid()]
for i, o in enumerate(objs):
    print(type(o).__name__, o.step(i), o.chain(), o.scaled(i + 1))

# The parent's method replaced between calls of the same site.
leaf = Leaf()
print(leaf.step(1))
Base.step = lambda self, x: ("patched", x)
print(leaf.step(1), Mid().step(2))
def plain_step(self, x):
    return ("plain", x, type(self).__name__)
Base.step = plain_step
print(leaf.step(3), Mid().step(4))
del Mid.step
print(leaf.step(5))
print(make_closure_parent().step(9))


class Gen(Base):
    def scaled(self, x, k=2):
        return super().scaled(list(x), k)


print(Gen().scaled(v for v in range(3)), Gen().scaled(iter([4])))


class Counted(Base):
    @classmethod
    def chain(cls):
        return ["cls"] + [cls.__name__]


class Sub(Counted):
    @classmethod
    def chain(cls):
        return super().chain() + ["sub"]


print(Sub.chain(), Sub().chain())
s = super(Leaf, leaf)
print(s.step(7), s.chain(), s.scaled(2))
try:
    super(Leaf, leaf).missing()
except AttributeError as e:
    print("AttributeError", e)
try:
    super(Leaf, leaf).scaled()
except TypeError as e:
    print("TypeError")


class Deep(Base):
    def depth(self, n):
        return n if n == 0 else Deep.depth(self, n - 1) + 1

    def step(self, x):
        return super().step(self.depth(x))


print(Deep().step(50))
for k in range(4):
    o = [Leaf(), Side()][k % 2]
    print(o.scaled(k, k + 1))
