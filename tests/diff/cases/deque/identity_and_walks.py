# A deque is a dict key by identity, and a loop over it sees the items appended meanwhile.
from collections import deque

d = deque([1])
try:
    for x in d:
        if x < 3:
            d.append(x + 1)
except RuntimeError as e:
    print("RuntimeError", e)
print(d)
k = deque([1])
try:
    table = {k: "one"}
    print(table[k], deque([1]) in {k}, len({k, deque([1])}))
except TypeError as e:
    print("TypeError", e)
