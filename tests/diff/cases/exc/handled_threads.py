# Each thread has its own handled exception: a thread waiting inside its handler keeps it for
# when it goes on, and neither the other thread nor the main one sees it meanwhile.
import sys
import threading
import time

out = []


def now():
    e = sys.exception()
    return 'None' if e is None else type(e).__name__ + ':' + str(e.args[0])


def worker(name):
    try:
        raise KeyError(name)
    except KeyError:
        time.sleep(0.05)
        out.append(name + ' resumed ' + now())
        try:
            raise ValueError(name + '2')
        except ValueError:
            time.sleep(0.01)
            out.append(name + ' inner ' + now())
        out.append(name + ' back ' + now())
    out.append(name + ' after ' + now())


t1 = threading.Thread(target=worker, args=('a',))
t2 = threading.Thread(target=worker, args=('b',))
t1.start()
time.sleep(0.01)
t2.start()
time.sleep(0.01)
main_seen = now()
try:
    raise OSError('main')
except OSError:
    t1.join()
    t2.join()
    in_main_handler = now()
print(sorted(out))
print(main_seen, in_main_handler, now())
