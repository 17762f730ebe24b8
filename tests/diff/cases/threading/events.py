# Event set, clear and wait(0); a thread that sets an event another one waits for.
import threading

e = threading.Event()
print(e.is_set(), e.wait(0))
e.set()
print(e.is_set(), e.wait(0), e.wait())
e.clear()
print(e.is_set(), e.wait(0))

ready = threading.Event()
seen = []


def waiter():
    seen.append(("waiting", ready.is_set()))
    seen.append(("woke", ready.wait(5)))


def setter():
    seen.append(("setting", True))
    ready.set()


w = threading.Thread(target=waiter)
w.start()
w.join(0.01)
s = threading.Thread(target=setter)
s.start()
w.join()
s.join()
print(seen[-1], ready.is_set())
