# for loops over the library's own iterators: itertools results, deques and dict views, the
# loop's end, an exhausted iterator used again, early breaks and unpacking targets.
from collections import deque
from itertools import combinations, combinations_with_replacement, permutations, product

total = 0
for p in permutations(range(5)):
    total += p[0] * 10 + p[-1]
print(total)
print(sum(1 for _ in permutations(range(6), 3)))
for a, b in combinations("abcd", 2):
    print(a + b, end=" ")
print()
for t in combinations_with_replacement([1, 2], 3):
    print(t, end=" ")
print()
for x, y in product([1, 2], "ab"):
    print(x, y, end="; ")
print()

it = permutations([1, 2, 3])
for p in it:
    if p[0] == 2:
        break
print(p, next(it), list(it))
for p in it:
    print("never", p)
print(list(it))

d = deque([3, 1, 2])
d.appendleft(0)
for v in d:
    print(v, end=" ")
print()
for v in d:
    if v == 3:
        break
print(v, list(d))

m = {"a": 1, "b": 2, "c": 3}
for k in m.keys():
    print(k, end=" ")
for v in m.values():
    print(v, end=" ")
for k, v in m.items():
    print(k, v, end=" ")
print()
print([k for k, v in m.items() if v > 1], sorted(m.values()))
