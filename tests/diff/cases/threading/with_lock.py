# `with lock:` acquires and releases; an exception inside the block propagates and still
# releases the lock.
import threading

lock = threading.Lock()
with lock:
    print("inside", lock.locked())
print("after", lock.locked())

try:
    with lock:
        raise KeyError("boom")
except KeyError as e:
    print("propagated", repr(e), lock.locked())

lock.acquire()
print(bool(lock.__exit__(None, None, None)), lock.locked())
