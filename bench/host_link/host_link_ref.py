# CPython's side of the host link benchmark: "in" reads JSON lines from stdin with json.loads,
# "out N LINE" writes N json.dumps lines of LINE's value to stdout; each prints nothing else.
import json
import sys

mode = sys.argv[1]
if mode == "in":
    n = 0
    for line in sys.stdin.buffer:
        json.loads(line)
        n += 1
else:
    count = int(sys.argv[2])
    value = json.loads(sys.argv[3])
    out = sys.stdout.buffer
    for _ in range(count):
        out.write(json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8") + b"\n")
        out.flush()
