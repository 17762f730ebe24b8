# A list changed while it is being sorted: the sort raises, and the list keeps its own items.
a = [3, 1, 2]


def grow(x):
    a.append(x)
    return x


try:
    a.sort(key=grow)
except ValueError as e:
    print("ValueError", e)
print(a)

b = [3, 1, 2]


def empty_view(x):
    print(len(b), end=" ")
    b.clear()  # the list is empty while it is sorted: clearing changes nothing
    return x


b.sort(key=empty_view)
print(b)


class K:
    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        c.append(K(0))
        return self.v < other.v

    def __repr__(self):
        return "K(%d)" % self.v


c = [K(3), K(1), K(2)]
try:
    c.sort()
except ValueError as e:
    print("ValueError", e)
print(c)


def failing(x):
    d.append(x)
    raise KeyError(x)


d = [2, 1]
try:
    d.sort(key=failing)
except KeyError as e:
    print("KeyError", e)
print(d)
a.sort(key=grow)
