# next() and iter() on builtin values.
it = iter([1, 2])
print(next(it), next(it), next(it, None))
try:
    next(it)
except StopIteration as e:
    print("stop", e.args)
try:
    next([1])
except TypeError as e:
    print(e)
try:
    iter(5)
except TypeError as e:
    print(e)
s = iter("ab")
print(iter(s) is s)
d = {"k": 1, "j": 2}
for key in d:
    print(key, d[key])


class NoNext:
    def __iter__(self):
        return self


for args in ((NoNext(),), (NoNext(), "default")):
    try:
        print(next(*args))
    except TypeError as e:
        print(e)
