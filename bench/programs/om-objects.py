# The object model's hot paths: class instantiation through __init__, len() and isinstance()
# of builtin values, and str() through a class's __str__.
class P:
    def __init__(self, i):
        self.x = i
        self.y = i + 1


class Label:
    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text


def creations(n):
    total = 0
    for i in range(n):
        p = P(i)
        total += p.y - p.x
    return total


def lengths_and_types(n):
    x = [1, 2, 3]
    hits = 0
    for i in range(n):
        hits += len(x)
        if isinstance(i, int):
            hits += 1
    return hits


def texts(n):
    label = Label("ok")
    size = 0
    for i in range(n):
        size += len(str(label))
    return size


print(creations(1000000))
print(lengths_and_types(10000000))
print(texts(1000000))
