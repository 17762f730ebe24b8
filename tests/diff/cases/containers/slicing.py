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
b = bytearray(b"abc")
b[0:1] = [65, 66]
print(b)
b[1] = 90
print(b)
del b[::2]
print(b)
for value in (256, 300):
    try:
        b[10] = value
    except ValueError as e:
        print(e)
try:
    b[10] = 65
except IndexError as e:
    print(e)
try:
    b[0:1] = "x"
except TypeError as e:
    print(e)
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
