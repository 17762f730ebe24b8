# A priority scheduler: jobs of a few kinds arrive over simulated time, wait on a heapq ordered
# by (priority, job) where the job is an order=True data class, run in slices on a few
# workers, block on I/O and come back, and age so that low priorities are not starved. The
# timeline of one run and the statistics of several are printed.
import heapq
import itertools
from dataclasses import dataclass, field
from enum import IntEnum


class State(IntEnum):
    NEW = 0
    READY = 1
    RUNNING = 2
    BLOCKED = 3
    DONE = 4


class Kind(IntEnum):
    INTERACTIVE = 0
    BATCH = 1
    IO = 2
    REALTIME = 3


BASE_PRIORITY = {Kind.REALTIME: 0, Kind.INTERACTIVE: 2, Kind.IO: 4, Kind.BATCH: 7}
SLICE = {Kind.REALTIME: 2, Kind.INTERACTIVE: 3, Kind.IO: 2, Kind.BATCH: 8}


@dataclass(order=True)
class Job:
    priority: int
    ident: int
    kind: Kind = field(compare=False)
    work: int = field(compare=False)
    arrival: int = field(compare=False, default=0)
    state: State = field(compare=False, default=State.NEW)
    done: int = field(compare=False, default=0)
    waited: int = field(compare=False, default=0)
    started: int = field(compare=False, default=-1)
    finished: int = field(compare=False, default=-1)


class Rng:
    def __init__(self, seed):
        self.s = seed

    def next(self, n):
        self.s = (self.s * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.s >> 7) % n


class Scheduler:
    def __init__(self, workers, seed):
        self.ready = []
        self.blocked = []
        self.workers = [None] * workers
        self.clock = 0
        self.ids = itertools.count(1)
        self.rng = Rng(seed)
        self.finished = []
        self.log = []
        self.switches = 0

    def submit(self, kind, work):
        job = Job(BASE_PRIORITY[kind], next(self.ids), kind, work, arrival=self.clock)
        self.make_ready(job)
        return job

    def make_ready(self, job):
        job.state = State.READY
        heapq.heappush(self.ready, (job.priority, job))

    def age(self):
        # Every 10 ticks the waiting jobs move one priority up: rebuild the heap from fresh keys.
        if self.clock % 10 or not self.ready:
            return
        fresh = []
        for prio, job in self.ready:
            if job.priority > 0:
                job.priority -= 1
            fresh.append((job.priority, job))
        heapq.heapify(fresh)
        self.ready = fresh

    def wake(self):
        while self.blocked and self.blocked[0][0] <= self.clock:
            _, _, job = heapq.heappop(self.blocked)
            self.make_ready(job)

    def dispatch(self):
        for i, cur in enumerate(self.workers):
            if cur is None and self.ready:
                _, job = heapq.heappop(self.ready)
                job.state = State.RUNNING
                if job.started < 0:
                    job.started = self.clock
                self.workers[i] = (job, SLICE[job.kind])
                self.switches += 1

    def run_tick(self):
        for i, slot in enumerate(self.workers):
            if slot is None:
                continue
            job, left = slot
            job.done += 1
            left -= 1
            if job.done >= job.work:
                job.state = State.DONE
                job.finished = self.clock
                self.finished.append(job)
                self.workers[i] = None
                if len(self.log) < 12:
                    self.log.append(f"t={self.clock:4d} done  #{job.ident:<4d} {job.kind.name:<11} "
                                    f"turnaround {job.finished - job.arrival:4d}")
            elif job.kind == Kind.IO and self.rng.next(4) == 0:
                job.state = State.BLOCKED
                heapq.heappush(self.blocked, (self.clock + 3 + self.rng.next(6), job.ident, job))
                self.workers[i] = None
            elif left == 0:
                job.priority = min(job.priority + 1, BASE_PRIORITY[job.kind] + 3)
                self.make_ready(job)
                self.workers[i] = None
            else:
                self.workers[i] = (job, left)
        for _, job in self.ready:
            job.waited += 1

    def arrivals(self):
        r = self.rng.next(10)
        if r < 2:
            kind = Kind(self.rng.next(4))
            work = {Kind.REALTIME: 2, Kind.INTERACTIVE: 4, Kind.IO: 6, Kind.BATCH: 20}[kind]
            self.submit(kind, work + self.rng.next(work))

    def step(self):
        self.arrivals()
        self.wake()
        self.age()
        self.dispatch()
        self.run_tick()
        self.clock += 1

    def idle(self):
        return not self.ready and not self.blocked and all(w is None for w in self.workers)


def report(s):
    by_kind = {}
    for job in s.finished:
        row = by_kind.setdefault(job.kind, [0, 0, 0, 0])
        row[0] += 1
        row[1] += job.finished - job.arrival
        row[2] += job.waited
        row[3] = max(row[3], job.finished - job.arrival)
    lines = []
    for kind in sorted(by_kind):
        n, turn, wait, worst = by_kind[kind]
        lines.append(f"  {kind.name:<11} {n:5d} jobs  mean turnaround {turn / n:7.2f}  "
                     f"mean wait {wait / n:6.2f}  worst {worst:4d}")
    return lines


def run(workers, seed, ticks):
    s = Scheduler(workers, seed)
    for _ in range(ticks):
        s.step()
    while not s.idle():
        s.step()
    return s


first = run(3, 42, 9000)
for line in first.log:
    print(line)
print(f"workers 3: {len(first.finished)} jobs in {first.clock} ticks, {first.switches} dispatches")
for line in report(first):
    print(line)
slowest = max(first.finished, key=lambda j: (j.finished - j.arrival, -j.ident))
print("slowest:", slowest.ident, slowest.kind.name, slowest.state.name, slowest.finished - slowest.arrival)
ordered = sorted(first.finished)[:3]
print([(j.priority, j.ident) for j in ordered], ordered[0] < ordered[1], ordered[0] == ordered[0])

for workers in (3, 4, 6):
    s = run(workers, 7 * workers, 7000)
    turn = sum(j.finished - j.arrival for j in s.finished)
    states = {}
    for j in s.finished:
        states[j.state.name] = states.get(j.state.name, 0) + 1
    print(f"workers {workers}: {len(s.finished):5d} jobs, {s.clock:5d} ticks, "
          f"mean turnaround {turn / len(s.finished):8.2f}, states {states}")
