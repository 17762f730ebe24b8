# A file is its own iterator of lines: next() reads one line as readline() does, a for loop or
# readline() then goes on from there, and the end of the file is StopIteration (or the default).
import os

T = "/tmp/tolva-diff-filenext-" + str(os.getpid())
os.makedirs(T, exist_ok=True)
P = T + "/rows.csv"
with open(P, "wb") as f:
    f.write(b"name,qty\nbolt,3\n\nnut,5")

with open(P) as f:
    header = next(f)
    print(repr(header))
    for line in f:
        print(repr(line))
    try:
        next(f)
    except StopIteration as e:
        print("StopIteration", e.args)
    print(next(f, "end"))

with open(P) as f:
    print(repr(next(f)), repr(f.readline()), repr(next(f)), repr(f.read()))
    print(next(f, None))

with open(P, "rb") as f:
    print(next(f), next(f), next(f), next(f))
    print(next(f, b"done"))

with open(P) as f:
    print(f.__iter__() is f, repr(f.__next__()), repr(next(f)), repr(f.__next__()), repr(f.__next__()))
    try:
        f.__next__()
    except StopIteration as e:
        print("StopIteration", e.args)

with open(P) as f:
    rows = []
    while True:
        line = next(f, None)
        if line is None:
            break
        rows.append(line.rstrip("\n"))
    print(rows)

f = open(P)
f.close()
try:
    next(f)
except ValueError as e:
    print("ValueError", e)
try:
    next(f, "default")
except ValueError as e:
    print("ValueError", e)
try:
    f.__next__()
except ValueError as e:
    print("ValueError", e)
try:
    f.__iter__()
except ValueError as e:
    print("ValueError", e)

with open(P, "w") as f:
    try:
        next(f)
    except OSError as e:
        print("OSError", type(e).__name__ in ("OSError", "UnsupportedOperation"))

os.remove(P)
os.rmdir(T)
