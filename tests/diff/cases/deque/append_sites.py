# deque.append from one call site many times: a bounded deque dropping from the left (items
# held nowhere else), maxlen 0, an item whose only reference is the call's,
# an instance with its own append, and a list and a deque met at the same site.
from collections import deque


class Noted:
    made = 0

    def __init__(self, n):
        self.n = n
        Noted.made += 1


class Logged:
    def __init__(self):
        self.items = deque()

    def append(self, x):
        self.items.append(("logged", x))

    def __repr__(self):
        return "Logged(" + repr(list(self.items)) + ")"


q = deque(maxlen=3)
for i in range(10):
    q.append(Noted(i))
print([x.n for x in q], Noted.made, q.maxlen)
z = deque(maxlen=0)
for i in range(4):
    z.append([i])
print(z, len(z))
free = deque()
for i in range(5):
    free.append(str(i) * 2)
print(free)
sinks = [[], deque(maxlen=2), Logged(), deque()]
for i in range(12):
    sinks[i % 4].append(i)
print(sinks)
try:
    q.append()
except TypeError:
    print("TypeError")
try:
    q.append(1, 2)
except TypeError:
    print("TypeError")
