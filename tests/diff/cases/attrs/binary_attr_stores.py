# o.a = x op y and o.a op= expr stored through each kind of target: a plain instance, a class,
# a property, __setattr__, and an object that refuses the store.
class P:
    def __init__(self, x):
        self.x = x
        self.n = 0

class Prop:
    def __init__(self):
        self._v = 1.0
    @property
    def v(self):
        return self._v
    @v.setter
    def v(self, value):
        print("set v", value)
        self._v = value

class Hooked:
    def __setattr__(self, name, value):
        print("setattr", name, value)
        object.__setattr__(self, name, value)

class Counter:
    total = 0.5

def run():
    p = P(3.0)
    norm = 2.0
    p.x = p.x / norm
    p.n = p.n + 1
    p.x += norm * 0.5
    p.y = p.x * p.x
    print(p.x, p.n, p.y)
    q = Prop()
    q.v = q.v * 3.0
    q.v -= q.v / 2
    h = Hooked()
    h.a = norm + 1
    h.a *= norm - 0.5
    Counter.total = Counter.total + 0.25
    Counter.total *= norm * 2
    print(Counter.total, Counter().total)
    t = (1.0, 2.0)
    try:
        t.x = norm * 2
    except AttributeError:
        print("AttributeError")
    r = P([1])
    r.x = r.x + [2]
    r.x += r.x
    print(r.x)

run()
