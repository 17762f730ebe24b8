# Classes whose __init__ has *args, **kwargs or keyword-only parameters, called with positional
# arguments only, at one site again and again, and with the errors such calls can make.
from dataclasses import dataclass, field


class Wrap:
    def __init__(self, *args, **kwargs):
        self.args = args
        self.kwargs = kwargs


class Head:
    def __init__(self, first, *rest):
        self.first = first
        self.rest = rest


class Opts:
    def __init__(self, a, *, scale=2, shift=0):
        self.value = a * scale + shift


class Picky:
    def __init__(self, *args):
        if len(args) > 2:
            return "not None"


@dataclass
class Point:
    x: int
    y: int = 0
    tags: list = field(default_factory=list)


made = []
for i in range(4):
    w = Wrap(*range(i)) if i % 2 else Wrap(i, str(i))
    h = Head(i, i + 1, i + 2)
    o = Opts(i)
    p = Point(i) if i % 2 else Point(i, -i)
    made.append(p)
    print(w.args, w.kwargs, h.first, h.rest, o.value, p)
print(Wrap().args, Head("only").rest, made[0] == Point(0, 0), made[1].tags is made[3].tags)

for call in (lambda: Head(), lambda: Opts(), lambda: Opts(1, 2), lambda: Picky(1, 2, 3),
             lambda: Point(), lambda: Point(1, 2, [], 4)):
    try:
        call()
        print("no error")
    except TypeError as e:
        print("TypeError")
print(type(Picky(1, 2)).__name__)

# The class changes its __init__ between calls at one site.
def make(cls, v):
    return cls(v)


class Swap:
    def __init__(self, *args):
        self.kind = "star" + str(args)


print(make(Swap, 1).kind)
Swap.__init__ = lambda self, v: setattr(self, "kind", "plain" + str(v))
print(make(Swap, 2).kind)
Swap.__init__ = lambda self, *v, k=5: setattr(self, "kind", "keyword" + str(v) + str(k))
print(make(Swap, 3).kind)
