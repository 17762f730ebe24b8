# 10^6 append / popleft on a bounded deque.
from collections import deque

q = deque(maxlen=1000)
total = 0
for i in range(1000000):
    q.append(i)
    if i & 1:
        total += q.popleft()
print(total, len(q), q[0], q[-1])
