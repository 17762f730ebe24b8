# An instance that defines __iter__ is walked only where an iterable is taken: sum's start,
# map's function and the several values min and max compare stay the values they are.
class Vec:
    def __init__(self, x=0.0): self.x = x
    def __add__(self, o): return Vec(self.x + o.x)
    def __lt__(self, o): return self.x < o.x
    def __gt__(self, o): return self.x > o.x
    def __iter__(self):
        yield self.x
        yield -self.x
    def __repr__(self): return "Vec(%r)" % self.x
def gen(n):
    for i in range(n):
        yield Vec(i)
print(sum([Vec(1), Vec(2)], Vec()))
print(sum(gen(4), Vec(10)))
print(max(Vec(1), Vec(3), Vec(2)), min(Vec(1), Vec(3)))
print(max(Vec(5)), min(Vec(5)), sorted(Vec(2)))
print(max(gen(3)), min(gen(3), key=lambda v: -v.x))
print(list(enumerate(Vec(7), 1)), list(map(str, Vec(2))), list(filter(None, Vec(0.0))))
class F:
    def __call__(self, v): return v * 2
    def __iter__(self): yield 99
print(list(map(F(), [1, 2])), list(filter(F(), [0, 1])))
print(sum(x * x for x in range(5)), list(zip(Vec(1), gen(2))))
try:
    min(gen(2), gen(2))
except TypeError as e:
    print("TypeError", e)
