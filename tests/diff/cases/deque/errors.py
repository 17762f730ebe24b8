# The failures of deque and their messages.
from collections import deque


def attempt(f, *args):
    try:
        print(f(*args))
    except Exception as e:
        print(type(e).__name__, e)


def get(d, i):
    return d[i]


d = deque([1, 2, 3])
attempt(get, d, 3)
attempt(get, d, -4)
attempt(deque().pop)
attempt(deque().popleft)
attempt(d.index, 7)
attempt(d.index, "a")
attempt(deque, 5)
attempt(deque, [1], -1)
attempt(d.extend, 3)
attempt(d.extendleft, None)
print(d)
