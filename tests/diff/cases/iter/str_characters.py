# Iterating a str yields characters, whatever their length in UTF-8.
for c in "a中é😀z":
    print(c, len(c))
n = 0
for c in "温度传感器":
    n += 1
print(n)
for c in "":
    print("never")
