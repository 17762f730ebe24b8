# One pop() call site meets lists of objects and of numbers, indexes at both ends and past them,
# an empty list, bools as indexes, a list only the call holds, a subclass with its
# own pop, dicts and deques.
import collections


class Stack(list):
    def pop(self, *args):
        return ("sub", super().pop(*args))


class Item:
    def __init__(self, n):
        self.n = n

    def __repr__(self):
        return "Item(%d)" % self.n


def take(seq, *index):
    return seq.pop(*index)


xs = [Item(i) for i in range(6)]
print(take(xs), take(xs, 0), take(xs, -1), take(xs, 1), xs)
nums = list(range(10))
print([take(nums) for _ in range(3)], take(nums, -2), take(nums, True), nums)
for bad in ([], [1]):
    for index in ((), (5,), (-6,)):
        try:
            print(take(list(bad), *index))
        except IndexError as e:
            print(type(e).__name__, e)
print(take([Item(7), Item(8)]), take([[1], [2]], 0))
print(take(Stack([1, 2, 3])), take(Stack([1, 2, 3]), 0))
print(take({"a": 1, "b": 2}, "a"), take(collections.deque([1, 2, 3])))
held = [Item(9)]
last = take(held)
print(last, held, last.n)
todo = [0]
seen = 0
while todo:
    v = todo.pop()
    seen += 1
    if v < 6:
        todo.append(v + 1)
        todo.append(v + 2)
print(seen)
