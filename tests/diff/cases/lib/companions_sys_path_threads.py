# The sys, os.path and threading companions: standard streams written through print, limits
# and constants; the path functions that do not depend on the separator; Condition, Semaphore,
# Barrier and local between green threads.
import os
import sys
import threading

sys.stdout.write("written " + str(sys.stdout.write("") ) + "\n")
print("to stdout", file=sys.stdout)
sys.stdout.writelines(["a", "b\n"])
sys.stdout.flush()
print(sys.getrecursionlimit(), sys.byteorder, sys.maxunicode, sys.float_info.max, sys.float_info.epsilon,
      sys.float_info.mant_dig, sys.float_info[0] == sys.float_info.max, sys.getdefaultencoding(),
      sys.intern("x"), sys.int_info.bits_per_digit)
sys.setrecursionlimit(2000)
print(sys.getrecursionlimit())
try:
    sys.setrecursionlimit(0)
except ValueError as e:
    print("ValueError", e)

print(os.path.isabs("/a"), os.path.isabs("a/b"), os.path.commonprefix(["interval", "internal", "inter"]),
      os.path.commonprefix([]), os.path.islink("walk_tree"), os.path.lexists("walk_tree/top.txt"),
      os.path.lexists("nope"), os.path.getmtime("walk_tree/top.txt") > 0, os.path.expandvars("plain"))
print(os.path.split("walk_tree/top.txt")[1], os.path.split("name"), os.path.relpath("walk_tree/sub_a", "walk_tree"),
      os.path.normpath("a/./b/../c").replace("\\", "/"), os.path.samefile("walk_tree", "walk_tree/../walk_tree"),
      os.curdir, os.pardir, os.extsep, os.F_OK, os.SEEK_END, os.access("walk_tree", os.F_OK),
      os.access("nope", os.R_OK))

cond = threading.Condition()
items = []
done = []


def consumer():
    with cond:
        while not items:
            cond.wait()
        done.append(items.pop())


t = threading.Thread(target=consumer)
t.start()
with cond:
    items.append("job")
    cond.notify()
t.join()
print(done, cond.wait_for(lambda: True) if cond.acquire() else None)
cond.release()

sem = threading.Semaphore(2)
print(sem.acquire(), sem.acquire(), sem.acquire(blocking=False), sem.acquire(timeout=0.01))
sem.release(2)
print(sem.acquire(blocking=False))
bounded = threading.BoundedSemaphore(1)
try:
    bounded.release()
except ValueError as e:
    print("ValueError", e)
try:
    threading.Semaphore(-1)
except ValueError as e:
    print("ValueError", e)

arrived = []
barrier = threading.Barrier(3, action=lambda: arrived.append("all"))


def worker(n):
    arrived.append(n)
    barrier.wait()
    arrived.append("after" + str(n))


threads = [threading.Thread(target=worker, args=(i,)) for i in range(2)]
for th in threads:
    th.start()
index = barrier.wait()
for th in threads:
    th.join()
print(sorted(map(str, arrived)), barrier.parties, barrier.n_waiting, barrier.broken, index in (0, 1, 2))
barrier.abort()
try:
    barrier.wait()
except threading.BrokenBarrierError:
    print("broken", barrier.broken)

store = threading.local()
store.value = "main"
seen = []


def reader():
    seen.append(getattr(store, "value", "unset"))
    store.value = "thread"
    seen.append(store.value)


rt = threading.Thread(target=reader)
rt.start()
rt.join()
print(seen, store.value, len(threading.enumerate()) >= 1)
