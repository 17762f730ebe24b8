class C:
    def __call__(self, o):
        return ('call', o)
class K:
    def __truediv__(self, o):
        return 'div'
def op(a, b):
    return a / b
k = K()
for i in range(300):
    op(k, 2)
K.__truediv__ = C()
print(op(k, 3))
