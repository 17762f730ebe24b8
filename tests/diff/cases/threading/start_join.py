# Threads with arguments run when joined; a thread without target; start and join errors.
import threading

results = {}


def work(key, n, scale=1):
    total = 0
    for i in range(n):
        total += i * scale
    results[key] = total


threads = [threading.Thread(target=work, args=(k, 1000 * (k + 1)), kwargs={"scale": k + 1}) for k in range(4)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(sorted(results.items()))
print([t.is_alive() for t in threads])

idle = threading.Thread(target=None)
idle.start()
idle.join()
print("idle", idle.is_alive())

for action in ("start twice", "join early"):
    t = threading.Thread(target=None)
    try:
        if action == "start twice":
            t.start()
            t.start()
        else:
            t.join()
    except RuntimeError as e:
        print(action, "->", e)

named = threading.Thread(target=None, name="worker", daemon=True)
print(named.name, named.daemon, named.ident is None, named.getName())
print(threading.current_thread().name, threading.main_thread().name)
