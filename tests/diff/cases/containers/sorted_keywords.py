# sorted() with key= and reverse= of lists, tuples, sets and frozensets: the key called once
# per item in order, equal keys keeping their order both ways, keys of every plain kind, keys
# with their own ordering, a key that raises or changes the source, keys that do not order,
# empty sources, reverse given as an int, and the sources the general path takes (a list
# subclass with its own walk, a dict, an iterator, an unknown keyword).
import math

words = ["pear", "fig", "apple", "kiwi", "date", "banana"]
print(sorted(words, key=len), sorted(words, key=len, reverse=True), sorted(words, reverse=True))
print(sorted(tuple(words), key=lambda w: w[-1]), sorted(set(words), key=lambda w: (len(w), w)))
print(sorted(frozenset(words), key=lambda w: (-len(w), w), reverse=True), sorted(words, key=None))
print(sorted(words, reverse=1), sorted(words, reverse=0), sorted(words, key=str.upper, reverse=False))

calls = []


def noted(x):
    calls.append(x)
    return -x


print(sorted([3, 1, 2], key=noted), calls)
print(sorted([], key=noted), sorted((), key=noted, reverse=True), sorted(set(), key=noted), calls)

# Equal keys keep the order they came in, reversed or not.
pairs = [(1, "a"), (0, "b"), (1, "c"), (0, "d"), (2, "e"), (1, "f")]
print(sorted(pairs, key=lambda p: p[0]), sorted(pairs, key=lambda p: p[0], reverse=True))
print(sorted([1, True, 1.0, 0, -0.0, False], key=lambda x: x, reverse=True))

# Keys of other kinds: big ints, floats with NaN, texts, tuples, None in tuples.
print(sorted([5, -3, 2], key=lambda x: x * 2 ** 70), sorted([5, -3, 2], key=float, reverse=True))
out = sorted([3.0, 1.0, 2.0], key=lambda x: math.nan if x == 1.0 else x)
print(out, sorted(["b", "a"], key=lambda s: (s, None)))


class Rank:
    def __init__(self, n):
        self.n = n

    def __lt__(self, other):
        return self.n > other.n


print(sorted([1, 3, 2], key=Rank), sorted([1, 3, 2], key=Rank, reverse=True))

# A key that raises: the error, and the source as it was.
src = [4, 0, 2]


def refuses(x):
    if x == 0:
        raise ValueError("no key for 0")
    return x


try:
    sorted(src, key=refuses)
except ValueError as e:
    print("ValueError", e, src)
for bad in ([1, "a"], [(1, 2), (1, "x")], [None, 1]):
    try:
        sorted(bad, key=lambda x: x, reverse=True)
    except TypeError as e:
        print("TypeError", e)
try:
    sorted([1, 2], key=5)
except TypeError as e:
    print("TypeError", e)

# A key that changes the source: the sort works on the items it began with.
grow = [3, 1, 2]


def grows(x):
    grow.append(x)
    return x


print(sorted(grow, key=grows), grow)
s = {1, 2, 3}


def shrinks(x):
    s.discard(x)
    return -x


print(sorted(s, key=shrinks), s)


class Walked(list):
    def __iter__(self):
        return iter([9, 7, 8])


print(sorted(Walked([1, 2]), key=lambda x: x), sorted({"b": 1, "a": 2}, key=lambda k: k, reverse=True))
print(sorted(iter([3, 1, 2]), key=lambda x: -x), sorted(range(4), key=lambda x: x % 2))
try:
    sorted([1], cmp=None)
except TypeError:
    print("TypeError")
