b = bytearray(b"abcdef")
print(b[0], b[-1], b[1:3], b[::-1], len(b))
try:
    b[10]
except IndexError as e:
    print(e)
try:
    b[1.0]
except TypeError as e:
    print(e)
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
