# Instances of order=True data classes compared as items of tuples and lists (heap entries,
# sort keys): equal items move the comparison on, the first unequal pair decides by the
# class's ordering, and what the generated methods cannot answer from plain fields (other
# classes, overriding methods, fields that are lists or NaN) is decided as the methods would.
import heapq
from dataclasses import dataclass, field


@dataclass(order=True)
class Job:
    priority: int
    name: str
    size: float = 0.0
    note: list = field(default_factory=list, compare=False)


@dataclass(order=True)
class Other:
    priority: int
    name: str


@dataclass
class Backwards(Job):
    def __lt__(self, other):
        return self.priority > other.priority


@dataclass(order=True)
class Holder:
    items: list


@dataclass(order=True, eq=True)
class Loud:
    value: int

    def __eq__(self, other):
        print("  Loud.__eq__", self.value, other.value)
        return self.value == other.value


a, b, c = Job(1, "a"), Job(1, "b"), Job(1, "a", note=[9])
pairs = [((0, a), (0, b)), ((0, a), (0, c)), ((0, b), (0, a)), ((1, a), (0, b)),
         ((0, a, 1), (0, c, 2)), ((0, a), (0, c, 0)), ([a, 5], [c, 4]), ((a,), (a,)),
         ((0, Job(2, "x", 1.5)), (0, Job(2, "x", 0.5))), ((Job(1, "a", float("nan")),), (Job(1, "a", 1.0),)),
         ((0, Holder([1, 2])), (0, Holder([1, 3]))), ((0, Holder([a])), (0, Holder([b]))),
         ((0, Backwards(1, "a")), (0, Backwards(2, "a"))), (((a, 1),), ((c, 0),))]
for x, y in pairs:
    print(x < y, x <= y, x > y, x >= y)
for x, y in [((0, a), (0, Other(1, "a"))), ((0, Other(1, "a")), (0, a))]:
    try:
        print(x < y)
    except TypeError as e:
        print("TypeError:", e)
print((0, Loud(1)) < (0, Loud(2)), (0, Loud(3)) < (0, Loud(3)))

heap = []
for i in range(40):
    heapq.heappush(heap, (i % 3, Job(i % 4, "job%02d" % (i * 7 % 40), i / 8)))
print([heapq.heappop(heap) for _ in range(6)][-1])
print([(p, j.priority, j.name) for p, j in sorted(heap)[:5]])
print(sorted([(1, b), (1, a), (0, c)], reverse=True)[0], max([(2, a), (2, b)])[1].name)
