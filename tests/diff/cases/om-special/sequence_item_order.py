import heapq
class Rev:
    def __init__(self, v): self.v = v
    def __lt__(self, o): return self.v > o.v
    def __le__(self, o): return self.v >= o.v
    def __gt__(self, o): return self.v < o.v
    def __ge__(self, o): return self.v <= o.v
    def __eq__(self, o): return isinstance(o, Rev) and self.v == o.v
    def __repr__(self): return 'Rev(%d)' % self.v
def f(a, b):
    return a < b, a <= b, a > b, a >= b
print(f((1, Rev(1)), (1, Rev(3))), f([Rev(2)], [Rev(2)]), f((Rev(2),), (Rev(2), 0)))
print(min([(1, Rev(1)), (1, Rev(3))]), max([(1, Rev(1)), (1, Rev(3))]))
print(sorted([(1, Rev(1)), (1, Rev(3)), (0, Rev(9))], reverse=True))
print(sorted([[2, (1, Rev(4))], [2, (1, Rev(5))]]))
h = []
for i, p in enumerate([3, 1, 3, 2, 1]):
    heapq.heappush(h, (p, Rev(i)))
print([heapq.heappop(h) for _ in range(5)])
class NoOrder: pass
try:
    print((1, NoOrder()) < (1, NoOrder()))
except TypeError as e:
    print('TypeError', e)
a = [1]; a.append(a)
try:
    print(a < a, a <= a)
except RecursionError as e:
    print('RecursionError')
print((1, 2) < (1, 3), [1, 'a'] < [1, 'b'], () < (1,))
