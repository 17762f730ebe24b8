# Every builtin consumer of an iterable takes a script iterable (a class defining __iter__,
# an iterator class with __next__, frozenset) as it takes a list: builtins, the methods of
# builtin containers, bound and unbound methods, +=, slice stores, membership and the set
# operators; errors raised while iterating pass through.
import collections
import itertools
import math
import threading


class Items:
    def __init__(self, *items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


class Countdown:
    def __init__(self, n):
        self.n = n

    def __iter__(self):
        return self

    def __next__(self):
        if self.n <= 0:
            raise StopIteration
        self.n -= 1
        return self.n


class Broken:
    def __iter__(self):
        yield 1
        raise ValueError("broken at 2")


def extended(target, source):
    target.extend(source)
    return target


def updated(target, source):
    target.update(source)
    return target


def added(target, source):
    target += source
    return target


def sliced(source):
    target = ["a", "z"]
    target[1:1] = source
    return target


def or_in_place(source):
    s = {"q"}
    alias = s
    s |= source
    return alias is s, sorted(s)


consumers = [
    ("list", lambda x: sorted(list(x))),
    ("tuple", lambda x: sorted(tuple(x))),
    ("sorted", lambda x: sorted(x)),
    ("set", lambda x: sorted(set(x))),
    ("frozenset", lambda x: sorted(frozenset(x))),
    ("min max", lambda x: (min(x), max(Items(*x)))),
    ("sum", lambda x: sum(len(s) for s in x)),
    ("any all", lambda x: (any(x), all(x))),
    ("zip", lambda x: sorted(zip(x, x))),
    ("enumerate", lambda x: len(list(enumerate(x)))),
    ("map filter", lambda x: sorted(map(str.upper, filter(None, x)))),
    ("dict", lambda x: sorted(dict(zip(x, x)))),
    ("str.join", lambda x: "-".join(sorted(x)) + "|" + str(len("+".join(x)))),
    ("bytes.join", lambda x: b",".join(sorted(s.encode() for s in x))),
    ("list.extend", lambda x: sorted(extended([], x))),
    ("bound extend", lambda x: (lambda t: (t.extend(x), sorted(t))[1])([])),
    ("list.extend type", lambda x: (lambda t: (list.extend(t, x), sorted(t))[1])([])),
    ("list +=", lambda x: sorted(added([], x))),
    ("slice store", lambda x: len(sliced(x))),
    ("set.update", lambda x: sorted(updated(set(), x))),
    ("set.union", lambda x: sorted({"q"}.union(x, ["r"]))),
    ("set.intersection", lambda x: sorted({"a", "q"}.intersection(x))),
    ("set.difference", lambda x: sorted({"a", "q"}.difference(x))),
    ("set.symmetric_difference", lambda x: sorted({"a", "q"}.symmetric_difference(x))),
    ("set.issubset", lambda x: ({"a"}.issubset(x), {"a"}.issuperset(x), {"q"}.isdisjoint(x))),
    ("set.intersection_update", lambda x: (lambda s: (s.intersection_update(x), sorted(s))[1])({"a", "q"})),
    ("dict.update", lambda x: sorted(updated({}, zip(x, x)))),
    ("deque", lambda x: sorted(collections.deque(x))),
    ("Counter", lambda x: sorted(collections.Counter(x).items())),
    ("chain", lambda x: sorted(itertools.chain(x, ["z"]))),
    ("in", lambda x: ("a" in x, "zz" not in x)),
    ("unpack", lambda x: sorted([*x])),
    ("star target", lambda x: (lambda first, *rest: len(rest))(*sorted(x))),
    ("starred call", lambda x: sorted((lambda *a: a)(*x))),
    ("fsum", lambda x: math.fsum(len(s) for s in x)),
]

sources = [
    ("Items", lambda: Items("a", "bb", "c")),
    ("frozenset", lambda: frozenset(["a", "bb", "c"])),
    ("set", lambda: {"a", "bb", "c"}),
]
for name, consume in consumers:
    row = []
    for label, make in sources:
        try:
            row.append(repr(consume(make())))
        except Exception as e:
            row.append(f"{type(e).__name__}: {e}")
    print(name, *row, sep=" | ")

# A starred assignment target, thread arguments.
head, *tail = Items(1, 2, 3)
print(head, tail)
done = []
worker = threading.Thread(target=lambda *a: done.append(a), args=Items("x", "y"))
worker.start()
worker.join()
print(done)

# An iterator class, dict.update with pairs, bytearray.extend with ints.
print(list(Countdown(3)), extended([9], Countdown(2)), sorted(updated({1}, Countdown(3))))
print(updated({}, Items(("k", 1), ("j", 2))))
print(extended(bytearray(b"x"), Items(65, 66)))
print(or_in_place(frozenset(["p"])))
print(sorted({"s"} | frozenset(["t"])), sorted({"s", "t"} & frozenset(["t"])),
      sorted({"s", "t"} - frozenset(["t"])), sorted({"s"} ^ frozenset(["t"])))
print(type({"s"} | frozenset(["t"])).__name__, type(frozenset(["t"]) | {"s"}).__name__)

# The iterable's own error is the consumer's.
for consume in (list, sorted, "".join, [].extend, set().update, {1}.union, lambda x: 3 in x):
    try:
        consume(Broken())
    except ValueError as e:
        print("ValueError:", e)


# A list subclass with its own __iter__: membership asks the list, the walkers its __iter__.
class Shadowed(list):
    def __iter__(self):
        return iter([99])


shadowed = Shadowed([1, 2])
print(1 in shadowed, 99 in shadowed, extended([], shadowed), added([], shadowed))
