# Lock and RLock: acquire, non-blocking acquire, release errors, reentrancy, timeouts, and
# a lock shared by threads.
import threading

lock = threading.Lock()
print("acquire", lock.acquire())
print("again non-blocking", lock.acquire(False))
print("locked", lock.locked())
print("release", lock.release())
try:
    lock.release()
except RuntimeError as e:
    print("release again:", e)
try:
    lock.acquire(False, 1)
except ValueError as e:
    print("timeout non-blocking:", e)
print("no timeout non-blocking", lock.acquire(False, -1))
print("timed busy", lock.acquire(timeout=0.01))
lock.release()
print("timed", lock.acquire(timeout=0.5))
lock.release()

r = threading.RLock()
print("r acquire", r.acquire(), r.acquire())
r.release()
r.release()
try:
    r.release()
except RuntimeError as e:
    print("r release un-acquired:", e)

count = [0]


def bump():
    for _ in range(100):
        with lock:
            count[0] += 1


workers = [threading.Thread(target=bump) for _ in range(3)]
for w in workers:
    w.start()
for w in workers:
    w.join()
print("count", count[0], lock.locked())
