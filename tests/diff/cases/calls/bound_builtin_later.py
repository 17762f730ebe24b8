# A builtin method read off a value and called later acts on that value, errors included,
# even when the call drops the last other reference to the method and its receiver.
out = []
append = out.append
for i in range(3):
    append(i * i)
pop = out.pop
print(out, pop(0), pop(), out)
print(b"a-b-c".split(b"-") == (b"a-b-c".split)(b"-"), "x,y".split(",")[1])
try:
    [].pop()
except IndexError as e:
    print("IndexError:", e)
empty_pop = [].pop
try:
    empty_pop()
except IndexError as e:
    print("IndexError:", e)
try:
    append(1, 2)
except TypeError:
    print("TypeError")

holder = {"extend": [10].extend}


def items():
    holder.clear()
    yield 11
    yield 12


extend = holder["extend"]
holder["extend"] = extend
del extend
print(holder["extend"](items()), holder)


def reader():
    return [5, 4, 3].copy


print(reader()(), sorted(set([2, 1]).union([3])), {"k": 1}.get("k"), {"k": 1}.get("z", 0))
print(list(map("{}!".format, "ab")), dict(a=1).items())
