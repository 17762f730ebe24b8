# list += takes every iterable list.extend takes: generators (at module level and in a
# function), script iterables, texts, dicts, ranges; the list keeps its identity. A list
# subclass without __iadd__ does the same; one with __iadd__ gets the operand as it is.


def g(n):
    for i in range(n):
        yield i * i


class Bag:
    def __init__(self, *items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


l = [0]
alias = l
l += g(3)
l += (x for x in "ab")
l += Bag(7, 8)
l += "cd"
l += {"k": 1}
l += range(2)
print(l, alias is l)


def in_function():
    m = []
    keep = m
    m += g(4)
    m += Bag()
    m += g(0)
    return m, keep is m


print(in_function())
for bad in (5, None):
    try:
        l += bad
    except TypeError as e:
        print("TypeError:", e)
print(len(l))


class L(list):
    pass


class Own(list):
    def __iadd__(self, other):
        return "own __iadd__, a list: " + str(isinstance(other, list))


sub = L([0])
same = sub
sub += g(2)
sub += Bag(5)
print(sub, same is sub, type(sub).__name__)
own = Own()
own += g(1)
print(own)
