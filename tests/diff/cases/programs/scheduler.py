# A discrete event scheduler on heapq: timed events with priorities, cancellation, periodic
# tasks and events ordered by their own __lt__.
import heapq
import itertools

class Event:
    __slots__ = ("time", "prio", "seq", "name", "action", "cancelled")
    def __init__(self, time, prio, seq, name, action):
        self.time, self.prio, self.seq, self.name, self.action = time, prio, seq, name, action
        self.cancelled = False
    def __lt__(self, other):
        return (self.time, self.prio, self.seq) < (other.time, other.prio, other.seq)

class Scheduler:
    def __init__(self):
        self.queue = []
        self.now = 0.0
        self.counter = itertools.count()
        self.log = []
    def at(self, time, name, action, prio=5):
        ev = Event(time, prio, next(self.counter), name, action)
        heapq.heappush(self.queue, ev)
        return ev
    def after(self, delay, name, action, prio=5):
        return self.at(self.now + delay, name, action, prio)
    def every(self, period, name, count):
        state = {"left": count}
        def tick(s):
            state["left"] -= 1
            s.log.append((round(s.now, 3), name))
            if state["left"] > 0:
                s.after(period, name, tick, prio=3)
        return self.after(period, name, tick, prio=3)
    def run(self, until):
        n = 0
        while self.queue and self.queue[0].time <= until:
            ev = heapq.heappop(self.queue)
            if ev.cancelled:
                continue
            self.now = ev.time
            ev.action(self)
            n += 1
        return n

s = Scheduler()
s.every(0.5, "sample", 200)
s.every(1.25, "flush", 50)
victims = [s.at(t * 0.7, "v%d" % t, lambda sch: sch.log.append("victim")) for t in range(100)]
for v in victims[::2]:
    v.cancelled = True
def spawner(sch, depth=[0]):
    depth[0] += 1
    if depth[0] < 300:
        sch.after((depth[0] % 7) * 0.1, "spawn", spawner, prio=depth[0] % 4)
s.at(0.0, "spawn", spawner)
n = s.run(80.0)
print(n, len(s.log), s.log[:6], s.log[-3:], round(s.now, 3), len(s.queue))
pairs = [(3, "c"), (1, "a"), (2, "b"), (1, "aa")]
heapq.heapify(pairs)
print([heapq.heappop(pairs) for _ in range(4)], heapq.nsmallest(3, [5, 1, 4, 1, 5, 9]), heapq.nlargest(2, "hello"))
print(list(heapq.merge([1, 4, 7], [2, 5, 8], [3, 6, 9])))
