# Sorting instances of one class by its __lt__: answers that are not bools, NotImplemented
# with and without a reflected __gt__, the method replaced or the instance's class changed
# while the sort runs, and errors raised from it.
class Box:
    calls = 0

    def __init__(self, v):
        self.v = v

    def __lt__(self, other):
        Box.calls += 1
        return self.v < other.v

    def __repr__(self):
        return type(self).__name__ + str(self.v)


values = [5, 3, 9, 1, 7, 3, 8, 2, 6, 4]
print(sorted([Box(v) for v in values]), min([Box(v) for v in values]), max([Box(v) for v in values]))
print(sorted([Box(v) for v in values], reverse=True), Box.calls > 0)
boxes = [Box(v) for v in values]
boxes.sort()
print(boxes)


class Weird(Box):
    def __lt__(self, other):
        return [1] if self.v < other.v else ""


print(sorted([Weird(v) for v in values]), max([Weird(v) for v in values]))


class Refuses(Box):
    def __lt__(self, other):
        return NotImplemented

    def __gt__(self, other):
        return self.v > other.v


print(sorted([Refuses(v) for v in values]))


class Never(Box):
    def __lt__(self, other):
        return NotImplemented


try:
    sorted([Never(1), Never(2)])
except TypeError as e:
    print("TypeError", e)


class Swaps(Box):
    def __lt__(self, other):
        if self.v == 7:
            Swaps.__lt__ = lambda a, b: a.v > b.v
        return self.v < other.v


print(sorted([Swaps(v) for v in values]))


class Other(Box):
    def __lt__(self, other):
        return self.v > other.v


class Moves(Box):
    def __lt__(self, other):
        if self.v == 9:
            for x in moving:
                x.__class__ = Other
        return self.v < other.v


moving = [Moves(v) for v in values]
print(sorted(moving))


class Fails(Box):
    def __lt__(self, other):
        if self.v == 1 or other.v == 1:
            raise ValueError("no order for 1")
        return self.v < other.v


try:
    sorted([Fails(v) for v in values])
except ValueError as e:
    print("ValueError", e)
mixed = [Box(3), Weird(1), Box(2), Refuses(5), Box(0)]
try:
    print(sorted(mixed))
except TypeError as e:
    print("TypeError", e)
