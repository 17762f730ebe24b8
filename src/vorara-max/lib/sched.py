# A general-purpose event scheduler over a heap of events, with the clock and the sleep
# function the caller gives (time.monotonic and time.sleep by default).
import time as _time
import heapq as _heapq

__all__ = ["scheduler"]


class Event:
    def __init__(self, time, priority, sequence, action, argument, kwargs):
        self.time = time
        self.priority = priority
        self.sequence = sequence
        self.action = action
        self.argument = argument
        self.kwargs = kwargs

    def _key(self):
        return (self.time, self.priority, self.sequence)

    def __eq__(self, other):
        return isinstance(other, Event) and self._key() == other._key()

    def __lt__(self, other):
        return self._key() < other._key()

    def __le__(self, other):
        return self._key() <= other._key()

    def __gt__(self, other):
        return self._key() > other._key()

    def __ge__(self, other):
        return self._key() >= other._key()

    def __hash__(self):
        return hash(self._key())

    def __iter__(self):
        return iter((self.time, self.priority, self.sequence, self.action, self.argument,
                     self.kwargs))

    def __getitem__(self, i):
        return (self.time, self.priority, self.sequence, self.action, self.argument,
                self.kwargs)[i]

    def __len__(self):
        return 6

    def __repr__(self):
        return ("Event(time=" + repr(self.time) + ", priority=" + repr(self.priority) +
                ", sequence=" + repr(self.sequence) + ", action=" + repr(self.action) +
                ", argument=" + repr(self.argument) + ", kwargs=" + repr(self.kwargs) + ")")


_sentinel = object()


class scheduler:
    def __init__(self, timefunc=_time.monotonic, delayfunc=_time.sleep):
        self._queue = []
        self.timefunc = timefunc
        self.delayfunc = delayfunc
        self._sequence = 0

    def enterabs(self, time, priority, action, argument=(), kwargs=_sentinel):
        if kwargs is _sentinel:
            kwargs = {}
        self._sequence += 1
        event = Event(time, priority, self._sequence, action, argument, kwargs)
        _heapq.heappush(self._queue, event)
        return event

    def enter(self, delay, priority, action, argument=(), kwargs=_sentinel):
        return self.enterabs(self.timefunc() + delay, priority, action, argument, kwargs)

    def cancel(self, event):
        self._queue.remove(event)
        _heapq.heapify(self._queue)

    def empty(self):
        return not self._queue

    def run(self, blocking=True):
        q = self._queue
        while True:
            if not q:
                break
            event = q[0]
            now = self.timefunc()
            if event.time > now:
                delay = True
            else:
                delay = False
                _heapq.heappop(q)
            if delay:
                if not blocking:
                    return event.time - now
                self.delayfunc(event.time - now)
            else:
                event.action(*event.argument, **event.kwargs)
                self.delayfunc(0)
        return None

    @property
    def queue(self):
        events = list(self._queue)
        events.sort()
        return events
