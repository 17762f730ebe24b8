# The companion modules behind built-in and native modules: time's strptime and nanosecond
# clocks, random's sampling and distributions, os.walk and os.stat over a fixture folder,
# plus the deque and dataclasses.asdict uses that lean on the natives.
import os
import random
import time
from collections import deque
from dataclasses import dataclass, field, asdict

t = time.strptime("2024-03-05 07:08:09", "%Y-%m-%d %H:%M:%S")
print(t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday, t.tm_isdst)
print(tuple(time.strptime("Tue Mar  5 07:08:09 2024")))
try:
    time.strptime("2024-03-05x", "%Y-%m-%d")
except ValueError as e:
    print("ValueError", e)
a = time.monotonic_ns()
b = time.monotonic_ns()
print(type(a).__name__, b >= a, time.perf_counter_ns() > 0)

random.seed(12345)
print(random.choices(["r", "g", "b"], weights=[5, 1, 1], k=6), random.sample(range(100), 4))
print(round(random.uniform(1, 2), 12), round(random.triangular(0, 10, 3), 12),
      round(random.expovariate(2.0), 12), round(random.betavariate(2, 3), 12))

for root, dirs, files in os.walk("walk_tree"):
    dirs.sort()
    print(root.replace("\\", "/"), dirs, sorted(files))
for root, dirs, files in os.walk("walk_tree", topdown=False):
    print(root.replace("\\", "/"), sorted(files))
pruned = []
for root, dirs, files in os.walk("walk_tree"):
    dirs[:] = [d for d in sorted(dirs) if d != "sub_a"]
    pruned.append(root.replace("\\", "/"))
print(pruned, list(os.walk("no_such_folder")))
for name in ["walk_tree/top.txt", "walk_tree/sub_a/ten.bin", "walk_tree/sub_a/deep/empty.txt"]:
    st = os.stat(name)
    with open(name, "rb") as f:
        print(name, st.st_size, st.st_size == len(f.read()), st[6], st.st_mtime > 0)
print(os.stat("walk_tree/sub_b").st_mode & 0o170000 == 0o040000,
      os.stat("walk_tree/top.txt").st_mode & 0o170000 == 0o100000)
try:
    os.stat("walk_tree/none.txt")
except FileNotFoundError:
    print("FileNotFoundError")
print(sorted([e.name for e in os.scandir("walk_tree")]),
      sorted([e.name for e in os.scandir("walk_tree") if e.is_dir()]), os.fspath("p"))

d = deque(maxlen=3)
for i in range(5):
    d.append(i)
d.extendleft([9, 8])
print(d, d.count(9), list(reversed(d)), d.index(8) if 8 in d else -1)
d.clear()
print(d, bool(d), deque([1, 2, 3]).pop())


@dataclass
class Pin:
    name: str
    level: int = 0


@dataclass
class Board:
    title: str
    pins: list = field(default_factory=list)
    meta: dict = field(default_factory=dict)


board = Board("io", [Pin("a", 1), Pin("b")], {"rev": (1, Pin("c"))})
print(asdict(board))
copy = asdict(board)
copy["pins"][0]["level"] = 99
print(board.pins[0].level, asdict(Pin("x"), dict_factory=lambda kv: sorted(kv)))
