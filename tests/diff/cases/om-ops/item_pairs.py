# a[j] op b[k] of two locals and constant indexes: floats and ints in lists, tuples and dicts,
# items that are objects, indexes out of range and containers with their own __getitem__.
class Seq:
    def __getitem__(self, i):
        print("getitem", i)
        return i * 1.5

def pair(a, b):
    out = []
    for step in range(5):
        try:
            if step == 0:
                r = a[0] - b[0]
            elif step == 1:
                r = a[1] * b[-1]
            elif step == 2:
                r = a[0] / b[1]
            elif step == 3:
                r = a[2] + b[0]
            else:
                r = a[1] ** b[1]
        except Exception as e:
            r = type(e).__name__
        out.append(r)
    return out

v = [1.5, -2.0, 4.0]
print(pair(v, v))
print(pair((3, 4, 5), [0.5, 0.0]))
print(pair({0: 2.0, 1: 3.0, 2: 1.0, -1: 7.0}, v))
print(pair(["a", "b", "c"], ["x", "y"]))
print(pair([[1], [2], [3]], [[4], [5]]))
print(pair(Seq(), v))
print(pair([2**70, 3, 1], [2**65, 2]))
print(pair([1.0], v))
