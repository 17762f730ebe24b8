# Counters and indexes on locals: steps that stay small, outgrow 48 bits, start from floats,
# bools, big integers and strs; items of lists, tuples and dicts read from two locals.
def steps(x):
    out = []
    for _ in range(3):
        x += 1
        x -= 2
        x = x * 3
        x //= 2
        x += 1.0 if isinstance(x, float) else 0
        x %= 1000003
        out.append(x)
    return out


for start in (0, -5, 2**46, 2**47 - 2, 2**63, 1.5, True, -0.0):
    print(steps(start))


def text_step():
    y = "s"
    try:
        y += 1
    except TypeError as e:
        print(e)
    y += "t"
    print(y)


text_step()


def items(seq, keys):
    out = []
    for k in keys:
        try:
            out.append(seq[k])
        except (IndexError, KeyError, TypeError) as e:
            out.append(type(e).__name__)
    return out


class L(list):
    def __getitem__(self, i):
        return ("L", i)


print(items([10, 20, 30], [0, 2, -1, -3, 3, -4, True, 1.0, 2**50]))
print(items((10, 20), [0, 1, -2, 2, "a"]))
print(items({1: "one", "a": "A", (1,): "t", 2.0: "f"}, [1, "a", "b", (1,), 2, 3, True]))
print(items(L([1, 2]), [0, 5]))
print(items("héllo", [0, 1, -1, 9]))
