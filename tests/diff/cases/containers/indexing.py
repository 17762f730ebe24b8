text = "héllo, 世界"
print(text[1], text[-1], text[7:], text[::-1], text[1:8:3], len(text))
values = [10, 20, 30, 40, 50]
print(values[True], values[-2], values[1:4], values[::2], values[::-2], values[10:], values[-100:2])
print((1, 2, 3)[1:], b"ab"[0], b"abc"[1:])
print(range(0, 10, 3)[-1], range(10, 0, -3)[1], range(20)[2:11:3], range(10)[::-1])
table = {"a": 1, "b": 2}
print(table["a"], table.get("z"), {(1, 2): "pair"}[(1, 2)])
for bad in ([1, 2, 3], "abc", (1,), b"ab", range(5)):
    try:
        bad[10]
    except IndexError as e:
        print("IndexError", e)
for bad in ([1, 2, 3], (1,), b"ab", range(5)):
    try:
        bad[1.0]
    except TypeError as e:
        print("TypeError", e)
try:
    table["missing"]
except KeyError as e:
    print("KeyError", e)
five = 5
try:
    five[0]
except TypeError as e:
    print(e)
