# Thread queues used from one thread and between script threads, and the event scheduler
# with a virtual clock.
import queue
import sched
import threading

q = queue.Queue()
for i in range(5):
    q.put(i)
print(q.qsize(), q.empty(), q.full(), [q.get() for _ in range(5)], q.empty())
lq = queue.LifoQueue()
pq = queue.PriorityQueue()
for x in [3, 1, 2]:
    lq.put(x)
    pq.put((x, "p" + str(x)))
print([lq.get() for _ in range(3)], [pq.get() for _ in range(3)])
small = queue.Queue(maxsize=1)
small.put("a")
print(small.full())
for attempt in [lambda: small.put("b", block=False), lambda: small.put("b", timeout=0.01),
                lambda: queue.Queue().get(block=False), lambda: queue.Queue().get(timeout=0.01),
                lambda: queue.Queue().get_nowait()]:
    try:
        attempt()
    except queue.Full:
        print("Full")
    except queue.Empty:
        print("Empty")
try:
    q.task_done()
    q.task_done()
    q.task_done()
    q.task_done()
    q.task_done()
    q.task_done()
except ValueError as e:
    print(e)
sq = queue.SimpleQueue()
sq.put(1)
print(sq.get(), sq.empty())

# A producer thread and a consumer on the main thread; join() waits for task_done().
work = queue.Queue(maxsize=2)
results = []


def produce():
    for i in range(6):
        work.put(i)
    work.put(None)


t = threading.Thread(target=produce)
t.start()
while True:
    item = work.get()
    work.task_done()
    if item is None:
        break
    results.append(item * item)
t.join()
work.join()
print(results)

now = [0.0]


def clock():
    return now[0]


def advance(delay):
    now[0] += delay


s = sched.scheduler(clock, advance)
log = []
s.enter(5, 1, log.append, ("five",))
s.enter(1, 2, log.append, ("one low",))
s.enter(1, 1, log.append, ("one high",))
e = s.enter(3, 1, log.append, ("cancelled",))
def note(text):
    log.append(text)


s.enterabs(2, 1, note, kwargs={"text": "abs two"})
print(len(s.queue), s.empty(), [ev.time for ev in s.queue])
s.cancel(e)
print(s.run(blocking=False) is not None, log)
s.run()
print(log, now[0], s.empty())
s.enter(10, 1, log.append, ("later",))
print(s.run(blocking=False))
