a = [0, 1, 2, 3, 4]
a[1:3] = "xyz"
print(a)
a = [0, 1, 2]
a[5:1] = [7]
print(a)
a[-100:0] = [8]
print(a)
a[::-1] = [1, 2, 3, 4, 5]
print(a)
a[:] = a
print(a)
try:
    a[::2] = [9]
except ValueError as e:
    print(e)
a = [0, 1, 2, 3, 4, 5]
del a[::-2]
print(a)
del a[1:1]
print(a)
del a[-1]
print(a)
d = {"a": 1, "b": 2, "c": 3}
d["a"] = 9
del d["b"]
print(d, list(d))
try:
    (1, 2)[0] = 5
except TypeError as e:
    print(e)
try:
    del (1, 2)[0]
except TypeError as e:
    print(e)
