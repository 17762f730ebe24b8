# A generator pipeline over sensor readings: a source generator produces readings from an
# itertools.count clock, and stages written as generator functions parse, clean, deduplicate,
# smooth (moving average), window and detect threshold crossings; itertools (islice, groupby,
# chain, accumulate, takewhile, tee-free re-runs) joins them. Results of each stage print.
import itertools
from collections import deque
from dataclasses import dataclass


@dataclass
class Reading:
    t: int
    sensor: str
    value: float
    ok: bool = True


@dataclass
class Window:
    start: int
    sensor: str
    count: int
    low: float
    high: float
    mean: float


SENSORS = ["temp", "flow", "pressure", "level"]


def source(seed):
    # An endless stream of raw text records, one per tick, as a field bus would deliver them.
    for t in itertools.count():
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        sensor = SENSORS[(seed >> 5) % len(SENSORS)]
        raw = (seed >> 9) % 10000
        if seed % 53 == 0:
            yield f"{t};{sensor};ERR"
        else:
            yield f"{t};{sensor};{raw / 100:.2f}"
        if seed % 89 == 0:  # the bus repeats a record now and then
            yield f"{t};{sensor};{raw / 100:.2f}"


def parse(lines):
    for line in lines:
        t, sensor, value = line.split(";")
        if value == "ERR":
            yield Reading(int(t), sensor, 0.0, ok=False)
        else:
            yield Reading(int(t), sensor, float(value))


def only_ok(readings, rejected):
    for r in readings:
        if r.ok:
            yield r
        else:
            rejected.append(r.t)


def dedupe(readings):
    last = None
    for r in readings:
        key = (r.t, r.sensor)
        if key != last:
            yield r
        last = key


def smooth(readings, width):
    recent = {}
    for r in readings:
        q = recent.setdefault(r.sensor, deque(maxlen=width))
        q.append(r.value)
        total = 0.0
        for v in q:
            total += v
        yield Reading(r.t, r.sensor, round(total / len(q), 3))


def windows(readings, size):
    for start, group in itertools.groupby(readings, key=lambda r: r.t // size):
        by_sensor = {}
        for r in group:
            by_sensor.setdefault(r.sensor, []).append(r.value)
        for sensor in sorted(by_sensor):
            vals = by_sensor[sensor]
            total = 0.0
            for v in vals:
                total += v
            yield Window(start * size, sensor, len(vals), min(vals), max(vals),
                         round(total / len(vals), 2))


def crossings(readings, sensor, threshold):
    above = None
    for r in readings:
        if r.sensor != sensor:
            continue
        now = r.value > threshold
        if above is not None and now != above:
            yield (r.t, "up" if now else "down", r.value)
        above = now


def pipeline(seed, ticks, rejected):
    raw = itertools.islice(source(seed), ticks)
    return smooth(dedupe(only_ok(parse(raw), rejected)), 5)


def chunked(it, n):
    it = iter(it)
    while True:
        chunk = list(itertools.islice(it, n))
        if not chunk:
            return
        yield chunk


rejected = []
stream = pipeline(17, 30000, rejected)
first = next(stream)
second = next(stream)
print("first", first)
print("second", second.t, second.sensor, f"{second.value:8.3f}")
wins = list(windows(stream, 500))
print(f"windows {len(wins)}, rejected {len(rejected)} (first at t={rejected[0]})")
for w in wins[:6]:
    print(f"  t={w.start:>6} {w.sensor:<9} n={w.count:<4d} {w.low:7.2f} .. {w.high:7.2f} mean {w.mean:7.2f}")
hottest = max(wins, key=lambda w: (w.mean, w.start))
print("hottest window", hottest)

rejected = []
ups = downs = 0
first_cross = None
for t, direction, value in crossings(pipeline(17, 30000, rejected), "temp", 50.0):
    if first_cross is None:
        first_cross = (t, direction, value)
    if direction == "up":
        ups += 1
    else:
        downs += 1
print(f"temp crossings up {ups} down {downs}, first {first_cross}")

counts = {}
for r in itertools.islice(pipeline(99, 20000, []), 15000):
    counts[r.sensor] = counts.get(r.sensor, 0) + 1
print("counts", dict(sorted(counts.items())))

totals = itertools.accumulate(r.value for r in itertools.islice(pipeline(5, 8000, []), 2000))
last = None
for last in totals:
    pass
print(f"running total {last:.3f}")

early = list(itertools.takewhile(lambda r: r.t < 40, pipeline(3, 1000, [])))
print("early", len(early), [f"{r.sensor[0]}{r.t}" for r in early[:10]])

sizes = [len(c) for c in chunked(pipeline(8, 12000, []), 997)]
print("chunks", len(sizes), sizes[-3:])

merged = itertools.chain(itertools.islice(pipeline(1, 5000, []), 3), itertools.islice(pipeline(2, 5000, []), 3))
print([(r.t, r.sensor) for r in merged])

ticker = itertools.count(100, 5)
stamps = [next(ticker) for _ in range(4)]
pairs = list(zip(stamps, itertools.cycle("ab")))
print(stamps, pairs, next(ticker))
gen = (r.value for r in pipeline(4, 3000, []) if r.sensor == "level")
print("level peaks", sorted(itertools.islice(gen, 400))[-3:])
