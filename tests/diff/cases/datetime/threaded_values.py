# Dates and durations made by other threads and dropped by the main one (and the reverse):
# each thread's operators and freed values are its own, whichever thread ends a value's life.
import threading
from datetime import datetime, timedelta

made = {}


def work(k, given):
    d = datetime(2024, 1, 1) + timedelta(days=k)
    out = []
    for i in range(3000):
        d = d + timedelta(minutes=k + 1)
        out.append(d - datetime(2024, 1, 1))
    out.extend(x * 2 for x in given)
    made[k] = out


given = [timedelta(seconds=i) for i in range(500)]
threads = [threading.Thread(target=work, args=(k, given)) for k in range(3)]
for t in threads:
    t.start()
del given
for t in threads:
    t.join()
for k in sorted(made):
    v = made.pop(k)
    print(k, len(v), v[0], v[2999], v[-1], sum(v, timedelta()) > timedelta(0), v[1] != v[2])
