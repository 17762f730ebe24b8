# str() and repr() of instances through __str__ and __repr__ in a loop: inherited, defaulted,
# raising and reentrant methods, and classes that define only one of the two.
class Label:
    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text


class Both(Label):
    def __repr__(self):
        return "Both(" + repr(self.text) + ")"


class OnlyRepr:
    def __repr__(self, suffix="!"):
        return "R" + suffix


class Outer:
    def __init__(self, inner):
        self.inner = inner

    def __str__(self):
        return "<" + str(self.inner) + ">"


class Fails:
    def __str__(self):
        raise ValueError("no text")


class Static:
    @staticmethod
    def __str__():
        return "static"


for obj in [Label("温度"), Both("b"), OnlyRepr(), Outer(Outer(Label("x"))), Label(""), Static()]:
    texts = []
    for i in range(3):
        texts.append(str(obj))
    print(texts, repr(obj) if not isinstance(obj, (Label, Outer, Static)) else "-")
print(str(Both("q")), repr(Both("q")), [Both("q")])
for i in range(2):
    try:
        str(Fails())
    except ValueError as e:
        print("ValueError", e)
total = 0
for i in range(1000):
    total += len(str(Label("ab"))) + len(repr(OnlyRepr()))
print(total)
