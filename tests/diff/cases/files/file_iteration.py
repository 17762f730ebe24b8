# A file handed to the builtins that take an iterable, or unpacked, gives its remaining lines,
# as a for loop over it does; a closed file is refused the same way.
import os

T = "/tmp/tolva-diff-fileiter-" + str(os.getpid())
os.makedirs(T, exist_ok=True)
P = T + "/lines.txt"
with open(P, "wb") as f:
    f.write(b"alpha\nbeta\ngamma")

with open(P) as f:
    for i, line in enumerate(f):
        print(i, repr(line))
with open(P) as f:
    print(list(f), list(f))
with open(P) as f:
    print(f.readline(), end="")
    print(sorted(f), tuple(f))
with open(P) as f:
    print(list(zip(f, "xyz")))
with open(P) as f:
    print(max(f), set(f))
with open(P) as f:
    a, b, c = f
    print(a.strip(), b.strip(), c)
with open(P) as f:
    print([n.upper() for n in f])
with open(P, "rb") as f:
    print(list(f))
with open(P) as f:
    print(repr("".join(f)))
with open(P) as f:
    lines = ["start\n"]
    lines.extend(f)
    print(lines)
with open(P) as f:
    seen = set()
    seen.update(f)
    print(sorted(seen))

f = open(P)
f.close()
for consume in (list, enumerate, sorted):
    try:
        consume(f)
    except ValueError as e:
        print(consume.__name__, "ValueError", e)

os.remove(P)
os.rmdir(T)
