class Key:
    def __init__(self, v): self.v = v
    def __eq__(self, o): return self.v == (o.v if isinstance(o, Key) else o)
    def __hash__(self): return hash(self.v)
    def __repr__(self): return 'Key(%r)' % (self.v,)

d = {Key(5): 'five', Key('s'): 'text', Key((1, 2)): 'pair', 7: 'seven'}
print(5 in d, 's' in d, (1, 2) in d, 6 in d, 7 in d, 5 not in d, Key(5) in d)
print(d[5], d['s'], d[(1, 2)], d.get(5), d.get(6, 'none'), d.get('s', 'x'))
print(d.setdefault(5, 'other'), len(d))
print(d.pop((1, 2)), len(d), (1, 2) in d)
try:
    d[6]
except KeyError as e:
    print('KeyError', e)
s = {Key(3), Key('a')}
print(3 in s, 'a' in s, 4 in s)
def probe(c, k):
    return k in c
print(probe(d, 5), probe(s, 3), probe([Key(9)], 9))

class Never:
    def __hash__(self): return hash(1)
    def __eq__(self, o): return False
n = {Never(): 1}
print(1 in n, 1.0 in n, True in n)

class Loud:
    def __hash__(self): return 0
    def __eq__(self, o): raise RuntimeError('eq called with %r' % (o,))
l = {Loud(): 1}
try:
    print(0 in l)
except RuntimeError as e:
    print('RuntimeError', e)
print(1 in l)
